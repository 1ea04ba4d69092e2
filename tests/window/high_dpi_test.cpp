// The real window at 200 % (two screen pixels to a point), offscreen: every picture is painted
// from its own 32-pixel drawing, not from the 16-pixel one blown up.
#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include "app/qt/main_window.h"
#include "app/qt/picture_box.h"
#include "app/qt/pictures.h"
#include "app/qt/tree_model.h"
#include "tree/image_numbers.h"
#include "window/window_over_fake_disk.h"

namespace tarvel::testing {
namespace {

QImage Argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

// The drawing as it is stored, pure red made transparent for the folder pictures.
QImage Drawing(const QString& name, bool onRed)
{
    QImage image = Argb(QImage(QStringLiteral(":/pictures/") + name + QStringLiteral(".xpm")));
    if (onRed)
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000) image.setPixel(x, y, 0);
    return image;
}

// Whether the shot shows the picture somewhere, pixel for pixel wherever the picture is opaque.
bool Shows(const QImage& shot, const QImage& picture)
{
    const QImage s = Argb(shot);
    for (int top = 0; top + picture.height() <= s.height(); ++top)
        for (int left = 0; left + picture.width() <= s.width(); ++left) {
            bool same = true;
            for (int y = 0; y < picture.height() && same; ++y)
                for (int x = 0; x < picture.width() && same; ++x)
                    if (qAlpha(picture.pixel(x, y)) == 255)
                        same = s.pixel(left + x, top + y) == picture.pixel(x, y);
            if (same) return true;
        }
    return false;
}

struct Picture {
    const char* name;
    bool onRed;  // drawn on pure red, which counts as transparent
};

}  // namespace

class HighDpiTest : public QObject {
    Q_OBJECT

private:
    WindowOverFakeDisk window_;
    view::MainWindow& W() { return window_.W(); }

private slots:
    void init()
    {
        window_.Open({"C:\\Windows\\Fonts", "C:\\Program Files\\App"},
                     {"c: [SYSTEM]", "d: [DATA]"});
        QCOMPARE(W().devicePixelRatio(), 2.0);
    }
    void cleanup() { window_.Close(); }

    // Each 32-pixel drawing is the 16-pixel design drawn again in finer detail, not its pixels
    // doubled, and each picture of the window holds both.
    void everyPictureHasA32PixelDrawingOfItsOwn_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"icon", "tree_1_closed_folder", "tree_2_open_folder", "tree_3_selected_folder",
              "tree_4_path_folder", "tree_5_file", "toolbar_1_ondisk", "toolbar_2_open",
              "toolbar_3_save", "toolbar_4_expand", "toolbar_5_files", "toolbar_6_find",
              "toolbar_7_next", "toolbar_8_stop", "toolbar_9_clear", "status_blank_page"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyPictureHasA32PixelDrawingOfItsOwn()
    {
        QFETCH(QString, name);
        const QImage small = Drawing(name, false);
        const QImage large = Drawing(name + QStringLiteral("_32"), false);
        QCOMPARE(small.size(), QSize(16, 16));
        QCOMPARE(large.size(), QSize(32, 32));
        QVERIFY(large != Argb(small.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    }

    void theWindowIconIsSharp()
    {
        QImage shown = Argb(W().windowIcon().pixmap(QSize(16, 16), 2.0).toImage());
        QCOMPARE(shown.size(), QSize(32, 32));
        shown.setDevicePixelRatio(1);
        QCOMPARE(shown, Drawing(QStringLiteral("icon_32"), false));
    }

    void theTreesPicturesAreSharp()
    {
        Form1& form = window_.F();
        form.CBdrive.listIndex = 0;
        window_.Disk().AddFile("C:\\Windows\\notepad.exe");
        window_.ClickToolbarButton(kOnDiskButton);
        window_.ClickToolbarButton(kFilesButton);
        form.TV.Nodes.Item(1).SetExpanded(true);
        form.TV.Nodes.FindKey("C:\\Windows\\").SetExpanded(true);
        W().Model().Flush();
        QTest::qWait(50);
        // The open root (2), the closed Fonts (1), a file (5); nothing selected.
        const QImage shot = W().Tree()->viewport()->grab().toImage();
        QCOMPARE(shot.size(), W().Tree()->viewport()->size() * 2);
        const Picture shown[] = {{"tree_1_closed_folder_32", true},
                                 {"tree_2_open_folder_32", true},
                                 {"tree_5_file_32", false}};
        for (const Picture& picture : shown)
            QVERIFY2(Shows(shot, Drawing(QLatin1String(picture.name), picture.onRed)),
                     picture.name);
    }

    // Each image number a node carries shows the drawing made for it, and no other number any.
    void eachImageNumberShowsItsOwnDrawing()
    {
        const view::Pictures pictures;
        const std::pair<int, Picture> numbered[] = {
            {tree::kClosedFolderImage, {"tree_1_closed_folder_32", true}},
            {tree::kOpenFolderImage, {"tree_2_open_folder_32", true}},
            {tree::kSelectedFolderImage, {"tree_3_selected_folder_32", true}},
            {tree::kPathImage, {"tree_4_path_folder_32", true}},
            {tree::kFileImage, {"tree_5_file_32", false}}};
        for (const auto& [number, picture] : numbered) {
            const QImage shown = pictures.Tree(number).pixmap(QSize(16, 16), 2.0).toImage();
            QVERIFY2(Shows(shown, Drawing(QLatin1String(picture.name), picture.onRed)),
                     picture.name);
        }
        QVERIFY(pictures.Tree(0).isNull());
        QVERIFY(pictures.Tree(tree::kPictureCount + 1).isNull());
    }

    void theToolbarsAndTheStatusBarsPicturesAreSharp()
    {
        auto* toolbar = W().findChild<QToolBar*>(QStringLiteral("Toolbar1"));
        const char* pictures[] = {
            "toolbar_1_ondisk", "toolbar_2_open", "toolbar_3_save", "toolbar_4_expand",
            "toolbar_5_files",  "toolbar_6_find", "toolbar_7_next", "",
            "toolbar_8_stop",   "toolbar_9_clear"};
        for (int number = 1; number <= 10; ++number) {
            if (number == kSeparatorButton) continue;
            QAction* action = toolbar->findChild<QAction*>(QStringLiteral("Button%1").arg(number));
            const QString name = QString::fromLatin1(pictures[number - 1]) + QStringLiteral("_32");
            QVERIFY2(
                Shows(toolbar->widgetForAction(action)->grab().toImage(), Drawing(name, false)),
                qPrintable(name));
        }
        const std::pair<const char*, const char*> panels[] = {
            {"SB.Panel1.Picture", "toolbar_2_open_32"},
            {"SB.Panel2.Picture", "status_blank_page_32"}};
        for (const auto& [box, name] : panels) {
            auto* picture = W().findChild<view::PictureBox*>(QLatin1String(box));
            QVERIFY(picture);
            QVERIFY2(Shows(picture->grab().toImage(), Drawing(QLatin1String(name), false)), name);
        }
    }
};

}  // namespace tarvel::testing

// Two screen pixels to a point, before the application reads the screens.
int main(int argc, char* argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    tarvel::testing::HighDpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "high_dpi_test.moc"
