// Closing the window while a long loop runs, or while a box the search opened is up, ends the
// whole program cleanly: each case runs Tarvel's own start-up in a child process, and the test
// checks that the child ends by itself, normally, with exit code 0 and nothing from the sanitizers.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <string_view>

#include "window/closing_scenarios.h"

namespace tarvel::testing {

class ClosingTheProgramTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir scratch_;
    QString drive_;

private slots:
    // The drive: 60 folders of 200 subfolders each, with three files in each of the 60: enough
    // that every loop, reading ahead, lasts a few of the window's pump intervals.
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        drive_ = scratch_.filePath(QStringLiteral("drive"));
        QDir root;
        for (int f = 0; f < 60; ++f) {
            const QString folder = drive_ + QStringLiteral("/F%1").arg(f);
            for (int g = 0; g < 200; ++g)
                QVERIFY(root.mkpath(folder + QStringLiteral("/G%1").arg(g)));
            for (const char* name : {"a.exe", "b.txt", "c"}) {
                QFile file(folder + '/' + QLatin1String(name));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
    }

    void theProgramEndsWithExitCodeZero_data()
    {
        QTest::addColumn<QString>("loop");
        QTest::addColumn<int>("closeAt");
        QTest::addColumn<QByteArray>("said");
        for (const char* loop : kClosingLoops)
            QTest::addRow("%s, first pump", loop)
                << QString::fromLatin1(loop) << 1 << QByteArray(kClosedDuringTheLoop);
        for (const char* loop : {"expand-all", "files"})
            QTest::addRow("%s, second pump", loop)
                << QString::fromLatin1(loop) << 2 << QByteArray(kClosedDuringTheLoop);
        for (const char* box : kClosingBoxes)
            QTest::addRow("%s", box)
                << QString::fromLatin1(box) << 1 << QByteArray(kClosedWithTheBoxUp);
    }

    void theProgramEndsWithExitCodeZero()
    {
        QFETCH(QString, loop);
        QFETCH(int, closeAt);
        QFETCH(QByteArray, said);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--close-during"), loop, QString::number(closeAt), drive_});
        QVERIFY(child.waitForStarted());
        if (!child.waitForFinished(60'000)) {
            child.kill();
            child.waitForFinished();
            QFAIL("the program did not end after its window closed");
        }
        const QByteArray out = child.readAllStandardOutput();
        const QByteArray err = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, err.constData());
        QVERIFY2(child.exitCode() == 0, err.constData());
        QVERIFY2(!err.contains("Sanitizer") && !err.contains("runtime error"), err.constData());
        QVERIFY2(out.contains(said), out.constData());
        QVERIFY2(out.contains(kLoopEndedClosed), out.constData());
    }
};

}  // namespace tarvel::testing

int main(int argc, char* argv[])
{
    if (argc > 1 && std::string_view(argv[1]) == "--close-during")
        return tarvel::testing::RunClosingScenario(argc, argv);
    QApplication app(argc, argv);
    tarvel::testing::ClosingTheProgramTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "closing_the_program_test.moc"
