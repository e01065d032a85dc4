// The program as a user's script starts it: `tavolin COM1 a.txt 0 b.txt 2` with COM1 leading
// to handheld-sim builds and downloads both books, with the font b needs, and nobody clicks.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <utility>

#include "tests/support/font_fixtures.h"

class EndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void CommandLineBooksReachTheHandheld() {
    const QString sim = QStringLiteral(TAVOLIN_BIN_DIR "/handheld-sim");
    const QString tavolin = QStringLiteral(TAVOLIN_BIN_DIR "/tavolin");
    if (!QFile::exists(sim)) QSKIP("handheld-sim is not built");
    QVERIFY(QFile::exists(tavolin));

    QTemporaryDir work, store, temp;
    QDir(work.path()).mkpath(QStringLiteral("font"));
    auto write = [&](const QString& name, const std::string& bytes) {
      QFile file(work.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    };
    write(QStringLiteral("font/GB2312X16.fft"), tavolin::test::Gb2312File());
    write(QStringLiteral("a.txt"), "A plain Latin1 book for the handheld.");
    write(QStringLiteral("b.txt"), "\xD6\xD0\xCE\xC4\xCA\xE9 GB2312 book.");

    const QString link = work.filePath(QStringLiteral("com1"));
    QProcess handheld;
    handheld.start(sim, {QStringLiteral("--store"), store.path(), QStringLiteral("--pty"), link});
    QVERIFY(handheld.waitForReadyRead(10000));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVOLIN_COM1"), link);
    env.insert(QStringLiteral("TAVOLIN_QUIT_WHEN_IDLE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.path());  // the port it remembers
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work.path());
    program.start(tavolin, {QStringLiteral("COM1"), QStringLiteral("a.txt"), QStringLiteral("0"),
                            QStringLiteral("b.txt"), QStringLiteral("2")});
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    for (const char* name : {"a.tvl", "b.tvl", "system/font/GB2312X16.fft"}) {
      const QFileInfo received(store.filePath(QString::fromLatin1(name)));
      QVERIFY2(received.exists() && received.size() > 0, name);
    }
    // Closing deleted the built files.
    QCOMPARE(QDir(temp.path()).entryList(QDir::Files).size(), 0);

    handheld.terminate();
    handheld.waitForFinished(5000);
  }

  // --help and --version answer on stdout without opening a window.
  void HelpAndVersionPrintOnStdout() {
    const QString tavolin = QStringLiteral(TAVOLIN_BIN_DIR "/tavolin");
    for (const auto& [argument, start] : {std::pair{"--help", "usage: tavolin"},
                                          std::pair{"--version", "tavolin " TAVOLIN_VERSION}}) {
      QProcess program;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.remove(QStringLiteral("DISPLAY"));
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-such"));
      program.setProcessEnvironment(env);
      program.start(tavolin, {QString::fromLatin1(argument)});
      QVERIFY(program.waitForFinished(10000));
      QCOMPARE(program.exitCode(), 0);
      QVERIFY2(program.readAllStandardOutput().startsWith(start), argument);
    }
  }

  // SIGTERM while a download waits for a handheld that never answers: the program ends soon,
  // normally, and leaves no built book behind.
  void TerminatedWhileConnectingLeavesNoBuiltBooks() {
    const QString tavolin = QStringLiteral(TAVOLIN_BIN_DIR "/tavolin");
    QTemporaryDir work, temp;
    QFile text(work.filePath(QStringLiteral("a.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("A book that never reaches the handheld.");
    text.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVOLIN_COM1"), work.filePath(QStringLiteral("no-such-tty")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work.path());
    program.start(tavolin, {QStringLiteral("COM1"), QStringLiteral("a.txt"), QStringLiteral("0")});
    const QStringList built{QStringLiteral("TAV*")};
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(temp.path()).entryList(built, QDir::Files).isEmpty(), 20000);
    QTest::qWait(300);  // the download is trying to open the port now
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QDir(temp.path()).entryList(built, QDir::Files), QStringList());
  }
};

// The window lives in the child process, so this one needs no GUI application object.
QTEST_GUILESS_MAIN(EndToEndTest)
#include "end_to_end_test.moc"
