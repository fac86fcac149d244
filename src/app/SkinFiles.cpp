/*
 * Builds bitmap paths by plain joining: folder "skin/" and base "ok" give "skin/ok_normal.bmp".
 */
#include "app/SkinFiles.h"

#include "controls/HoverButton.h"

namespace mirava {

void LoadSkin(CHoverButton& button, const QString& szSkinDir, const QString& szBase) {
    const QString szStem = szSkinDir + szBase;
    button.LoadStateBitmaps(szStem + "_normal.bmp", szStem + "_hover.bmp", szStem + "_click.bmp");
    button.update();
}

void LoadLatchedSkin(CHoverButton& button, const QString& szSkinDir, const QString& szBase) {
    const QString szClick = szSkinDir + szBase + "_click.bmp";
    // One picture for all states hides hover and press; LoadSkin brings the ordinary looks back.
    button.LoadStateBitmaps(szClick, szClick, szClick);
    button.update();
}

} // namespace mirava
