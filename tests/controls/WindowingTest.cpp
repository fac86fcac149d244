/*
 * Checks the loading of skin bitmaps and the choice of fonts against files written on the spot.
 * Each bitmap test makes its own temporary folder, calls the loader with a size, a screen ratio or
 * both, and tells by size and pixel colour which file was used. The font test runs once for each
 * row of its data function and measures the font it gets back.
 */
#include "controls/Windowing.h"

#include "ControlFixtures.h"

#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>

using mirava::CreateSkinFont;
using mirava::LoadBitmapFile;

class CWindowingTest : public QObject {
    Q_OBJECT

private slots:
    void BitmapsLoadAtNaturalOrAskedSize();
    void OnlyReadableBitmapsLoad();
    void DenseScreensTakeThePictureDrawnTwiceAsLarge();
    void FontsFollowHeightRules_data();
    void FontsFollowHeightRules();
};

void CWindowingTest::BitmapsLoadAtNaturalOrAskedSize() {
    QTemporaryDir dir;
    const QString szPath = WriteBitmap(QDir(dir.path()), "skin.bmp", {80, 60}, Qt::red);
    QCOMPARE(LoadBitmapFile(szPath).size(), QSize(80, 60));
    const QPixmap scaled = LoadBitmapFile(szPath, 71, 53);
    QCOMPARE(scaled.size(), QSize(71, 53));
    // (70, 52) is the last pixel of 71 x 53, so the picture has to fill the whole size asked for.
    QCOMPARE(scaled.toImage().pixelColor(70, 52), QColor(Qt::red));
}

void CWindowingTest::OnlyReadableBitmapsLoad() {
    QTemporaryDir dir;
    const QDir folder(dir.path());
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // A sound picture under the right file ending but in another format: the content decides, not
    // the name.
    const QString szPng = folder.filePath("png-inside.bmp");
    QVERIFY(picture.save(szPng, "PNG"));
    const QString szValid = WriteBitmap(folder, "valid.bmp", {4, 4}, Qt::blue);
    for (const QString& szPath :
         {folder.filePath("missing.bmp"), WriteNonBitmap(folder, "text.bmp"), szPng}) {
        QVERIFY2(LoadBitmapFile(szPath).isNull(), qPrintable(szPath));
        QVERIFY2(LoadBitmapFile(szPath, 8, 8).isNull(), qPrintable(szPath));
    }
    // The file itself is good, so the null result comes from the width of 0 alone.
    QVERIFY(LoadBitmapFile(szValid, 0, 8).isNull());
}

// At ratio 2 a picture of twice the size beside the bitmap covers the same area, sharp; one of
// another size, or a lower ratio, keeps the bitmap.
void CWindowingTest::DenseScreensTakeThePictureDrawnTwiceAsLarge() {
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString szPath = WriteBitmap(folder, "skin.bmp", {80, 60}, Qt::red);
    QImage sharp(160, 120, QImage::Format_RGB32);
    // Blue for the large picture and red for the bitmap, so one pixel shows which of the two was
    // loaded.
    sharp.fill(Qt::blue);
    QVERIFY(sharp.save(folder.filePath("skin@2x.png"), "PNG"));

    const QPixmap dense = LoadBitmapFile(szPath, 2.0);
    QCOMPARE(dense.devicePixelRatio(), 2.0);
    QCOMPARE(dense.deviceIndependentSize(), QSizeF(80, 60));
    QCOMPARE(dense.toImage().pixelColor(159, 119), QColor(Qt::blue));
    const QPixmap denseScaled = LoadBitmapFile(szPath, 71, 53, 2.0);
    // 71 x 53 at ratio 2 is 142 x 106 real pixels, which still cover 71 x 53 on the screen.
    QCOMPARE(denseScaled.size(), QSize(142, 106));
    QCOMPARE(denseScaled.deviceIndependentSize(), QSizeF(71, 53));
    QCOMPARE(denseScaled.toImage().pixelColor(70, 52), QColor(Qt::blue));

    const QPixmap plain = LoadBitmapFile(szPath, 1.0);
    QCOMPARE(plain.devicePixelRatio(), 1.0);
    QCOMPARE(plain.toImage().pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(LoadBitmapFile(szPath, 71, 53, 1.5).toImage().pixelColor(0, 0), QColor(Qt::red));

    // Overwrites the large picture with one 150 pixels wide. Twice 80 is 160, so it no longer
    // matches and the red bitmap is used.
    QVERIFY(sharp.copy(0, 0, 150, 120).save(folder.filePath("skin@2x.png"), "PNG"));
    QCOMPARE(LoadBitmapFile(szPath, 2.0).toImage().pixelColor(0, 0), QColor(Qt::red));
    // Without the bitmap itself nothing loads, whatever lies beside it.
    QFile::remove(szPath);
    QVERIFY(LoadBitmapFile(szPath, 2.0).isNull());
}

void CWindowingTest::FontsFollowHeightRules_data() {
    // The column names must match the variable names in QFETCH, and the types must match too.
    QTest::addColumn<QString>("szFace");
    QTest::addColumn<int>("nHeight");
    QTest::addColumn<int>("nWeight");
    QTest::newRow("row label: cell height 14") << "MS Serif" << 14 << 0;
    QTest::newRow("bold cell height 20") << "Arial" << 20 << 700;
    QTest::newRow("character height 12") << "Arial" << -12 << 0;
    QTest::newRow("default size") << "System" << 0 << 400;
}

void CWindowingTest::FontsFollowHeightRules() {
    QFETCH(QString, szFace);
    QFETCH(int, nHeight);
    QFETCH(int, nWeight);
    const QFont font = CreateSkinFont(szFace, nHeight, nWeight);
    // family() gives the name that was asked for, not the font the system found, so this holds on
    // machines without these fonts.
    QCOMPARE(font.family(), szFace);
    // Weight 0 stands for the normal weight; other values are taken as they are.
    QCOMPARE(font.weight(), nWeight == 0 ? QFont::Normal : QFont::Weight(nWeight));
    if (nHeight > 0) {
        // The largest font whose cell fits.
        QVERIFY(QFontMetrics(font).height() <= nHeight);
        // One pixel more must no longer fit, which proves the font is the largest and not just
        // small enough. Both measurements use the font the system really supplies.
        QFont larger = font;
        larger.setPixelSize(font.pixelSize() + 1);
        QVERIFY(QFontMetrics(larger).height() > nHeight);
    } else if (nHeight < 0) {
        // A negative height sets the character size directly: -12 gives 12 pixels, whatever the
        // cell height becomes. For height 0 just the family and weight are checked.
        QCOMPARE(font.pixelSize(), -nHeight);
    }
}

QTEST_MAIN(CWindowingTest)
#include "WindowingTest.moc"
