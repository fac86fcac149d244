#pragma once

#include <QString>

namespace mirava {

class CHoverButton;

// Gives `button` the three skin bitmaps <base>_normal.bmp, <base>_hover.bmp and
// <base>_click.bmp of the skin folder `szSkinDir` (ending in a separator).
void LoadSkin(CHoverButton& button, const QString& szSkinDir, const QString& szBase);

// Gives `button` <base>_click.bmp for all three looks: a latched mode button.
void LoadLatchedSkin(CHoverButton& button, const QString& szSkinDir, const QString& szBase);

} // namespace mirava
