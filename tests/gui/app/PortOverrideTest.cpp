// The port given for one run (MARVEX_PORT) is used but never stored.
#include "FakeUi.h"
#include "PortOverrideProfile.h"
#include "instrument/FileManager.h"

#include <QTest>

using namespace marvex;
using test::CMemoryProfile;

namespace
{

std::string StoredPort(CMemoryProfile& stored)
{
    return stored.GetProfileString("Interface", "Port", "<none>");
}

} // namespace

class CPortOverrideTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one read, write, read cycle. In "user changes the port", ttyS0 is stored and
    // pts/7 overrides it, so the first read gives pts/7. Writing ttyUSB1, which differs from the
    // override, is stored and then read back. Writing pts/7 itself, as in "override kept
    // unchanged", leaves ttyS0 in storage.
    void readsAndWrites_data()
    {
        QTest::addColumn<QString>("stored");   // "" for nothing stored
        QTest::addColumn<QString>("override"); // "" for no override
        QTest::addColumn<QString>("written");  // the port the user confirms
        QTest::addColumn<QString>("readBefore");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<QString>("readAfter");
        QTest::newRow("no override") << "ttyS0" << "" << "ttyUSB0" << "ttyS0" << "ttyUSB0"
                                     << "ttyUSB0";
        QTest::newRow("override kept unchanged")
            << "ttyS0" << "pts/7" << "pts/7" << "pts/7" << "ttyS0" << "pts/7";
        // With nothing stored, writing back the override's own value still stores nothing, so the
        // raw profile keeps reporting its default.
        QTest::newRow("override with nothing stored")
            << "" << "pts/7" << "pts/7" << "pts/7" << "<none>" << "pts/7";
        QTest::newRow("user changes the port")
            << "ttyS0" << "pts/7" << "ttyUSB1" << "pts/7" << "ttyUSB1" << "ttyUSB1";
    }

    void readsAndWrites()
    {
        QFETCH(QString, stored);
        QFETCH(QString, override);
        QFETCH(QString, written);
        QFETCH(QString, readBefore);
        QFETCH(QString, storedAfter);
        QFETCH(QString, readAfter);
        CMemoryProfile memory;
        // An empty stored column writes no Port entry at all, so the profile starts without the
        // key.
        if (!stored.isEmpty())
            memory.WriteProfileString("Interface", "Port", stored.toStdString());
        // An empty override column becomes std::nullopt.
        CPortOverrideProfile profile(memory, override.isEmpty()
                                                 ? std::nullopt
                                                 : std::optional(override.toStdString()));
        // The override wins over any stored value when read before any write.
        QCOMPARE(profile.GetProfileString("Interface", "Port", "<none>"), readBefore.toStdString());
        profile.WriteProfileString("Interface", "Port", written.toStdString());
        // This is checked on the raw profile, because a read through the wrapper might still
        // answer with the override.
        QCOMPARE(StoredPort(memory), storedAfter.toStdString());
        QCOMPARE(profile.GetProfileString("Interface", "Port", "<none>"), readAfter.toStdString());
    }

    // Other values pass through both ways, with or without an override.
    void otherValuesPassThrough()
    {
        CMemoryProfile memory;
        CPortOverrideProfile profile(memory, std::string("pts/7"));
        profile.WriteProfileInt("Interface", "Baud rate", 3);
        // This key matches the overridden one in name only, not in section, so it must pass
        // straight through.
        profile.WriteProfileString("Other", "Port", "x");
        QCOMPARE(memory.GetProfileInt("Interface", "Baud rate", 0), 3);
        QCOMPARE(profile.GetProfileInt("Interface", "Baud rate", 0), 3);
        QCOMPARE(profile.GetProfileString("Other", "Port", ""), std::string("x"));
    }

    void environment()
    {
        qputenv("MARVEX_PORT", "pts/9");
        QCOMPARE(CPortOverrideProfile::PortFromEnvironment(), std::optional<std::string>("pts/9"));
        // Setting the variable to an empty value counts as no override, the same as unsetting it.
        qputenv("MARVEX_PORT", "");
        QCOMPARE(CPortOverrideProfile::PortFromEnvironment(), std::nullopt);
        qunsetenv("MARVEX_PORT");
        QCOMPARE(CPortOverrideProfile::PortFromEnvironment(), std::nullopt);
        // An empty override is none.
        CMemoryProfile memory;
        memory.WriteProfileString("Interface", "Port", "ttyS0");
        // An empty string given directly is also no override: the stored ttyS0 shows through.
        CPortOverrideProfile profile(memory, std::string());
        QCOMPARE(profile.GetProfileString("Interface", "Port", ""), std::string("ttyS0"));
    }

    // As the program uses it: load, then the settings sheet's OK saves all
    // three values; a new speed is stored, the port of this run is not.
    void fileManagerRoundTrip()
    {
        CMemoryProfile memory;
        memory.WriteProfileString("Interface", "Port", "ttyS0");
        memory.WriteProfileInt("Interface", "Baud rate", 1);
        // The file manager loads and saves through the wrapper, so it sees pts/7 and never learns
        // about ttyS0.
        CPortOverrideProfile profile(memory, std::string("pts/7"));
        CFileManager fm;
        fm.SetProfile(&profile);
        fm.LoadSettings();
        LinkSettings settings;
        fm.GetLink().GetSettings(settings);
        QCOMPARE(settings.portName, std::string("pts/7"));
        QCOMPARE(int(settings.baudIndex), 1);
        // The speed change shows that other values are still saved on the same save that drops the
        // run's port.
        settings.baudIndex = 4;
        fm.GetLink().SetSettings(settings);
        fm.SaveSettings();
        // SaveSettings writes pts/7 back, but since that equals the override, ttyS0 stays stored.
        QCOMPARE(StoredPort(memory), std::string("ttyS0"));
        QCOMPARE(memory.GetProfileInt("Interface", "Baud rate", 0), 4);
        fm.SetProfile(nullptr);
    }
};

QTEST_GUILESS_MAIN(CPortOverrideTest)
#include "PortOverrideTest.moc"
