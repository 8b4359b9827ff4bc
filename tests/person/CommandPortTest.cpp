/*
 * Exercises the command port from raw bytes to saved persons. MessageFramer cuts a socket's byte
 * stream into lines. ParsePortMessage turns each line into a PortMessage whose fields fall back to
 * "not given" values, with a problem text for each bad field. BuildAutoPerson and DeriveBodyType
 * use the model tables and the measure names from the settings to pick a model row and slider
 * positions, and SaveAutoPerson stores the result or refuses with a message. The settings tests
 * run in ProgramFolderTest, whose temporary program folder must be set before any reading call.
 * The last tests run a CommandPort over loopback TCP and drive the AutoPanel's queue of incoming
 * persons.
 */
#include "person/AutoPanel.h"
#include "person/AutoPerson.h"
#include "person/CommandPort.h"
#include "catalog/CatalogFiles.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirra;

namespace {

// ---- the message text ----------------------------------------------------------------------

struct ParseCase {
    const char* what;
    std::string bytes;
    QString name;
    int sex;
    QString picture;
    int bodyType;
    std::vector<float> measures;
    const char* problem;  // a text one of the problems must contain; nullptr: no problems
};

// Each row gives raw bytes and every field the parse must produce. -1 is the not-given value for
// sex, body type and single measures, and an empty string for name and picture.
TEST(PortMessageParse, FieldsAsTable) {
    using V = std::vector<float>;
    // The fields are split at |, in the order name, sex, picture, body type, measures, and * marks
    // a field not given. A bad field becomes its not-given value plus a problem while the other
    // fields are still read. In "sex out of range", for example, body type 1 and measure 80
    // survive.
    const std::vector<ParseCase> cases = {
        {"plain", "Lisa|2|/p/lisa.jpg|*|88,70,92,74", "Lisa", 2, "/p/lisa.jpg", -1, V{88, 70, 92, 74}, nullptr},
        {"blanks are trimmed, not splitting", "  Mary Ann | 1 | /my pics/a b.png | 3 | 90 , 72", "Mary Ann", 1,
         "/my pics/a b.png", 3, V{90, 72}, nullptr},
        {"quoted picture", "Ann|2|\"/my pics/a.png\"|1|*", "Ann", 2, "/my pics/a.png", 1, V{}, nullptr},
        {"measures at blanks and commas, decimals", "Ann|2|*|*|88.5 70,,92.25\t74", "Ann", 2, "", -1,
         V{88.5f, 70, 92.25f, 74}, nullptr},
        {"not given marks", "Ann|*|*|*|*,80,-1", "Ann", -1, "", -1, V{-1, 80, -1}, nullptr},
        {"missing fields", "Ann|2", "Ann", 2, "", -1, V{}, "只有 2 段"},
        {"extra fields", "Ann|2|*|1|80|x|y", "Ann", 2, "", 1, V{80}, "被忽略"},
        {"non-numeric sex", "Ann|female|*|1|80", "Ann", -1, "", 1, V{80}, "性别"},
        {"sex out of range", "Ann|3|*|1|80", "Ann", -1, "", 1, V{80}, "性别"},
        {"body type out of range counts as not given", "Ann|2|*|7|80", "Ann", 2, "", -1, V{80}, "体型"},
        {"huge body type", "Ann|2|*|99999999999999|80", "Ann", 2, "", -1, V{80}, "体型"},
        {"non-numeric measure keeps its place", "Ann|2|*|*|88,abc,92", "Ann", 2, "", -1, V{88, -1, 92}, "第 2 项尺寸"},
        {"exponent and infinity refused", "Ann|2|*|*|1e3,inf,nan", "Ann", 2, "", -1, V{-1, -1, -1}, "第 1 项尺寸"},
        {"measure out of range", "Ann|2|*|*|0,5000", "Ann", 2, "", -1, V{-1, -1}, "超出范围"},
        {"NUL in the name", std::string("An\0n|2|*|*|80", 13), "", 2, "", -1, V{80}, "姓名"},
        {"NUL in a number", std::string("Ann|2\0|*|*|80", 13), "Ann", -1, "", -1, V{80}, "性别"},
        {"invalid UTF-8 name", "A\xff\xfe|1|*|*|*", "", 1, "", -1, V{}, "UTF-8"},
        {"Chinese name", "李丽|2|*|*|*", "李丽", 2, "", -1, V{}, nullptr},
        {"empty", "", "", -1, "", -1, V{}, "只有 1 段"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PortMessage m = ParsePortMessage(c.bytes);
        EXPECT_EQ(m.info.name, c.name);
        EXPECT_EQ(m.info.sex, c.sex);
        EXPECT_EQ(m.info.headPicture, c.picture);
        EXPECT_EQ(m.info.bodyType, c.bodyType);
        EXPECT_EQ(m.info.measures, c.measures);
        if (c.problem)
            EXPECT_TRUE(m.problems.join(u'\n').contains(QString::fromUtf8(c.problem))) << m.problems.join(u'\n').toStdString();
        else
            EXPECT_TRUE(m.problems.isEmpty()) << m.problems.join(u'\n').toStdString();
        // Whatever the input, the shown text never carries a raw NUL.
        EXPECT_FALSE(m.text.contains(QChar(0))) << "control characters are shown escaped";
    }
}

TEST(PortMessageParse, HugeMeasureCountIsCapped) {
    std::string text = "Ann|2|*|*|";
    // 20000 measures are more than kMaxPortMeasures, so the list is cut to the cap and the problem
    // names the count that was given.
    for (int i = 0; i < 20000; ++i) text += "80,";
    const PortMessage m = ParsePortMessage(text);
    EXPECT_EQ(m.info.measures.size(), size_t(kMaxPortMeasures));
    EXPECT_TRUE(m.problems.join(u'\n').contains(QStringLiteral("给出 20000 项")));
}

// ---- framing -------------------------------------------------------------------------------

struct FrameCase {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<std::string> messages;  // including the one the close completes
    // How many messages were dropped for exceeding kMaxPortMessageBytes.
    int overflows;
};

TEST(MessageFramer, CutsAtLineFeedsAndClose) {
    // One byte over the cap, so this message must be dropped, while the "exactly at the cap" case
    // is still delivered.
    const std::string big(kMaxPortMessageBytes + 1, 'x');
    const std::vector<FrameCase> cases = {
        {"one message split over reads", {"Li", "sa|2|", "*|*|88\n"}, {"Lisa|2|*|*|88"}, 0},
        {"two messages in one read", {"A|1|*|*|*\nB|2|*|*|*\n"}, {"A|1|*|*|*", "B|2|*|*|*"}, 0},
        {"CR LF", {"A|1|*|*|*\r\n"}, {"A|1|*|*|*"}, 0},
        {"the close ends the last", {"A|1|*|*|*\nB|2"}, {"A|1|*|*|*", "B|2"}, 0},
        {"blank lines skipped", {"\n\r\n  \nA|1|*|*|*\n"}, {"A|1|*|*|*"}, 0},
        {"too long, dropped up to its LF", {big.substr(0, 40000), big.substr(40000), "\nA|1|*|*|*\n"}, {"A|1|*|*|*"}, 1},
        {"too long at the close", {big}, {}, 1},
        {"exactly at the cap", {std::string(kMaxPortMessageBytes, 'y') + "\n"}, {std::string(kMaxPortMessageBytes, 'y')}, 0},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        MessageFramer f;
        std::vector<std::string> got;
        // Each chunk stands for one socket read. finish stands for the close and returns any
        // unterminated rest as a final message.
        for (const std::string& chunk : c.chunks) {
            for (auto& m : f.feed(chunk)) got.push_back(m);
            // The buffer never exceeds the cap, even while the oversized message arrives in its
            // 40000-byte first part.
            EXPECT_LE(f.buffered(), kMaxPortMessageBytes);
        }
        if (auto rest = f.finish()) got.push_back(*rest);
        EXPECT_EQ(got, c.messages);
        EXPECT_EQ(f.overflows(), c.overflows);
        // Nothing stays buffered once finish has run.
        EXPECT_EQ(f.buffered(), 0u);
    }
}

// ---- settings and data -----------------------------------------------------------------------

// A program folder holding the demo's model tables and a settings file.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copies only the four model tables from the demo folder named by MIRRA_PROGRAM_DIR, so
        // the edits tests make never reach the demo. MIRRA_PORT is cleared so an outer value
        // cannot change ReadPortAddress.
        const QString demo = qEnvironmentVariable("MIRRA_PROGRAM_DIR");
        ASSERT_FALSE(demo.isEmpty());
        QDir().mkpath(home.filePath("model/ini"));
        for (const char* f : {"models.ini", "male.ini", "female.ini", "humans.ini"})
            ASSERT_TRUE(QFile::copy(demo + "/model/ini/" + f, home.filePath(QStringLiteral("model/ini/") + f))) << f;
        SetProgramFolder(home.path());
        qunsetenv("MIRRA_PORT");
    }
    void TearDown() override {
        // Clears the program folder, so later tests do not read a folder that is about to be
        // deleted.
        SetProgramFolder({});
        qunsetenv("MIRRA_PORT");
    }
    // Overwrites mirra.ini in the program folder; tests call it between reads to change the
    // settings.
    void settings(const QByteArray& text) {
        QFile f(home.filePath("mirra.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Lives until after TearDown and is deleted with its contents at the end of each test.
    QTemporaryDir home;
};

TEST_F(ProgramFolderTest, PortAddressFromSettingsAndEnvironment) {
    // Without a mirra.ini, the port is localhost:6008.
    PortAddress a = ReadPortAddress();
    EXPECT_EQ(a.address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(a.port, 6008);
    EXPECT_TRUE(a.problems.isEmpty());

    settings("[Port]\nListen=0.0.0.0\nPort=7001\n");
    a = ReadPortAddress();
    EXPECT_EQ(a.address, QHostAddress(QStringLiteral("0.0.0.0")));
    EXPECT_EQ(a.port, 7001);

    struct EnvCase { const char* env; QString address; int port; bool problem; };
    for (const EnvCase& c : {EnvCase{"7100", "0.0.0.0", 7100, false}, EnvCase{"127.0.0.1:7200", "127.0.0.1", 7200, false},
                             EnvCase{"[::1]:7300", "::1", 7300, false}, EnvCase{"99999", "0.0.0.0", 7001, true},
                             EnvCase{"host:x", "0.0.0.0", 7001, true}}) {
        SCOPED_TRACE(c.env);
        qputenv("MIRRA_PORT", c.env);
        a = ReadPortAddress();
        EXPECT_EQ(a.address, QHostAddress(c.address));
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(!a.problems.isEmpty(), c.problem);
    }

    qunsetenv("MIRRA_PORT");
    // An unparsable address and port 0 each add one problem and fall back to the defaults, hence
    // localhost:6008 with two problems.
    settings("[Port]\nListen=nowhere\nPort=0\n");
    a = ReadPortAddress();
    EXPECT_EQ(a.address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(a.port, 6008);
    EXPECT_EQ(a.problems.size(), 2);
}

TEST_F(ProgramFolderTest, RowsChosenByModelKeys) {
    struct RowCase { int sex, type, row; };
    // Each case maps sex and body type to a 1-based row of models.ini; sex 2 with type 3 gives row
    // 6. A type no row has, such as 9 or -1, falls back to that sex's type-1 row: 2 for sex 2, 1
    // for sex 1.
    for (const RowCase& c : {RowCase{1, 1, 1}, RowCase{2, 1, 2}, RowCase{1, 2, 3}, RowCase{1, 3, 4}, RowCase{2, 2, 5},
                             RowCase{2, 3, 6}, RowCase{2, 9, 2}, RowCase{1, -1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.sex << "," << c.type);
        EXPECT_EQ(StandardModelRow(c.sex, c.type), c.row);
    }
    // The rows follow the keys, wherever they stand; a missing "bodytype" is standard.
    IniFile models(ResolvePath(QStringLiteral("model\\ini\\models.ini")));
    // Giving type1 a bodytype of 3 and deleting type4's key moves the answers. Row 1 now serves
    // sex 1 type 3, and row 4, without a key, serves as type 1.
    models.writeInteger(QStringLiteral("type1"), QStringLiteral("bodytype"), 3);
    models.deleteKey(QStringLiteral("type4"), QStringLiteral("bodytype"));
    EXPECT_EQ(StandardModelRow(1, 3), 1);
    EXPECT_EQ(StandardModelRow(1, 1), 4);
}

TEST_F(ProgramFolderTest, BodyTypeFromHipAndWaist) {
    const QStringList names = ReadPortMeasureNames();
    // The default names, in message order, when the settings name none.
    ASSERT_EQ(names, (QStringList{"胸围", "下胸围", "臀围", "腰围"}));
    struct TypeCase { std::vector<float> measures; int given, type; };
    // Only the third and fourth measures matter: {95, 70} gives 3, {80, 75} gives 2 and {85, 75}
    // gives 1. A missing value (-1) or a missing fourth measure gives 1, and a body type given in
    // the message (2) wins over the measures.
    for (const TypeCase& c : {TypeCase{{90, 72, 95, 70}, -1, 3}, TypeCase{{90, 72, 80, 75}, -1, 2},
                              TypeCase{{90, 72, 85, 75}, -1, 1}, TypeCase{{90, 72, 92, 74}, -1, 3},
                              TypeCase{{90, 72, -1, 70}, -1, 1}, TypeCase{{90, 72, 95}, -1, 1},
                              TypeCase{{90, 72, 95, 70}, 2, 2}}) {
        tSocketInfo info;
        info.measures = c.measures;
        info.bodyType = c.given;
        EXPECT_EQ(DeriveBodyType(info, names), c.type);
    }
    // The table in the settings decides which measure is which.
    settings("[Port]\nMeasure1=腰围\nMeasure2=臀围\n");
    tSocketInfo info;
    info.measures = {70, 95};
    EXPECT_EQ(DeriveBodyType(info, ReadPortMeasureNames()), 3);
}

TEST_F(ProgramFolderTest, BuiltPersonHoldsSliderPositionsInTenths) {
    // Sex 2 with type 3 picks row 6. The given 88.5 and 70 become slider positions 885 and 700 in
    // tenths, 500 is clamped to the slider's max and reported, and * keeps the model's own value.
    const PortMessage m = ParsePortMessage("Lisa|2|*|3|88.5,70,500,*");
    const AutoPersonBuild b = BuildAutoPerson(m.info, ReadPortMeasureNames());
    EXPECT_EQ(b.person.model, 6);
    EXPECT_EQ(b.person.sex, 2);
    // ReadModels is indexed from zero, so row 6 sits at index 5.
    EXPECT_EQ(b.person.bodyTexture, ReadModels({})[5].image3ds);
    std::vector<TModelClass> bodies = ReadBodyModels();
    const auto female = std::find_if(bodies.begin(), bodies.end(), [](const TModelClass& c) { return c.sex == 2; });
    ASSERT_NE(female, bodies.end());
    ASSERT_EQ(b.person.measures.size(), female->items.size());
    EXPECT_EQ(b.person.measureCount, int(female->items.size()));
    IniFile models(ResolvePath(QStringLiteral("model\\ini\\models.ini")));
    for (size_t k = 0; k < female->items.size(); ++k) {
        const tItemClass& s = female->items[k];
        SCOPED_TRACE(s.name.toStdString());
        // Each slider pair is keyed by its 1-based position in the female body's item list.
        EXPECT_EQ(b.person.measures[k].first, int(k + 1));
        const double model = models.readFloat(QStringLiteral("type6"), QStringLiteral("value%1").arg(k + 1));
        if (s.name == "胸围") EXPECT_EQ(b.person.measures[k].second, 885);
        else if (s.name == "下胸围") EXPECT_EQ(b.person.measures[k].second, 700);
        else if (s.name == "臀围") EXPECT_EQ(b.person.measures[k].second, s.max);  // 500 cm clamped
        else EXPECT_EQ(b.person.measures[k].second, model);  // not given: the model's own
    }
    EXPECT_TRUE(b.problems.join(u'\n').contains(QStringLiteral("臀围")));
}

TEST_F(ProgramFolderTest, SaveRefusesAndReportsFailures) {
    const AutoPersonBuild b = BuildAutoPerson(ParsePortMessage("Lisa|2|/x/lisa.jpg|*|88,70,92,74").info, ReadPortMeasureNames());
    const size_t before = ReadPersons().size();

    // A name of blanks only counts as empty and is flagged as a name problem.
    AutoSaveResult r = SaveAutoPerson(b.person, QStringLiteral("  "), "bob", "0");
    EXPECT_FALSE(r.saved);
    EXPECT_TRUE(r.nameProblem);
    EXPECT_EQ(r.message, QStringLiteral("名字不能为空，谢谢."));

    r = SaveAutoPerson(b.person, ReadPersons().front().name, "bob", "0");
    EXPECT_EQ(r.message, QStringLiteral("名字重复，请重新输入，谢谢."));

    THuman unknown = b.person;
    unknown.sex = -1;
    EXPECT_EQ(SaveAutoPerson(unknown, "Nobody", "bob", "0").message, QStringLiteral("还未选择性别，谢谢."));

    // A head from a photo whose picture was never written would leave the list without a thumbnail.
    r = SaveAutoPerson(b.person, "Lisa", "bob", "tmp123");
    // The refused save must not add an entry to the persons list.
    EXPECT_FALSE(r.saved);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("保存失败")));
    EXPECT_EQ(ReadPersons().size(), before);

    // Surrounding blanks are trimmed before the save, so the stored name is Lisa.
    r = SaveAutoPerson(b.person, " Lisa ", "bob", "0");
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(r.message, QStringLiteral("已成功保存，您可通过已有人物列表察看，谢谢."));
    const std::vector<THuman> after = ReadPersons();
    ASSERT_EQ(after.size(), before + 1);
    const THuman& saved = after.back();
    EXPECT_EQ(saved.name, "Lisa");
    EXPECT_EQ(saved.headKey, "0");  // the head worn, not the picture's path
    EXPECT_EQ(saved.hairKey, "bob");
    EXPECT_EQ(saved.bodyTexture, b.person.bodyTexture);
    EXPECT_FALSE(saved.bodyTexture.isEmpty());
    EXPECT_EQ(saved.model, b.person.model);
    EXPECT_EQ(saved.measures, b.person.measures);

    // A store that cannot be written is a failure, not "已成功保存".
    if (geteuid() != 0) {
        // root ignores the 0555 mode, so this runs only for other users. Write permission comes
        // back right after the call so the temporary folder can still be removed.
        ASSERT_EQ(chmod(QFile::encodeName(home.filePath("model/ini")).constData(), 0555), 0);
        r = SaveAutoPerson(b.person, "Mia", "bob", "0");
        chmod(QFile::encodeName(home.filePath("model/ini")).constData(), 0755);
        EXPECT_FALSE(r.saved);
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("保存失败"))) << r.message.toStdString();
    }
}

// ---- the port over a socket ----------------------------------------------------------------

bool WaitFor(const std::function<bool()>& done) {
    // Spins the Qt event loop in 20 ms slices for up to 20 seconds, since the sockets only advance
    // while events are processed. The result is the condition's last value.
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(CommandPortSocket, MessageOverLoopback) {
    CommandPort port;
    // Port 0 lets the system choose a free port, read back through port().
    ASSERT_TRUE(port.listen(QHostAddress::LocalHost, 0)) << port.lastError().toStdString();
    std::vector<PortMessage> got;
    QObject::connect(&port, &CommandPort::MessageReceived, [&](const PortMessage& m) { got.push_back(m); });

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port.port());
    ASSERT_TRUE(client.waitForConnected(10000));
    // The first message is split over two writes and ends in CR LF. The second has no line end, so
    // it can only be completed by the close.
    client.write("Mary Ann|2|*|*|88,70");
    client.flush();
    client.write(",92,74\r\nBo|1|*|2|*");  // the second ends with the close
    client.flush();
    // Before the close, only the first message can be complete.
    ASSERT_TRUE(WaitFor([&] { return got.size() == 1; }));
    client.disconnectFromHost();
    // Also waits for the port to drop the closed connection.
    ASSERT_TRUE(WaitFor([&] { return got.size() == 2 && port.connectionCount() == 0; }));
    EXPECT_EQ(got[0].info.name, "Mary Ann");
    EXPECT_EQ(got[0].info.measures, (std::vector<float>{88, 70, 92, 74}));
    EXPECT_EQ(got[1].info.name, "Bo");
    EXPECT_EQ(got[1].info.bodyType, 2);

    // A port already taken is reported, not fatal.
    CommandPort second;
    // A second listen on the same port must fail and leave a message in lastError.
    EXPECT_FALSE(second.listen(QHostAddress::LocalHost, port.port()));
    EXPECT_FALSE(second.lastError().isEmpty());
}

// ---- the panel -----------------------------------------------------------------------------

TEST_F(ProgramFolderTest, PanelQueuesWhileTheOperatorWorks) {
    QWidget window;
    window.resize(900, 600);
    AutoPanel panel(&window);
    std::vector<THuman> built;
    // Collecting each personBuilt emission lets the test count how many models the panel built.
    QObject::connect(&panel, &AutoPanel::personBuilt, [&](const THuman& p) { built.push_back(p); });

    const QString picture = home.filePath("head.png");
    // A real 40x50 picture, so the head field gets a loadable picture and baHead stays enabled.
    QImage(40, 50, QImage::Format_RGB32).save(picture);
    // Sex 2 with hip 95 and waist 70 derives type 3, so the built person uses model row 6, as the
    // earlier tests show.
    panel.MessageReceived(ParsePortMessage(("Ann|2|" + picture + "|*|90,72,95,70").toStdString()));
    EXPECT_FALSE(panel.isHidden());
    EXPECT_FALSE(panel.bTest->isHidden());
    EXPECT_EQ(panel.baName->text(), "Ann");
    EXPECT_EQ(panel.baSex->currentText(), "女性");
    EXPECT_EQ(panel.baBody->currentText(), "苗条");
    EXPECT_TRUE(panel.baHead->isEnabled());
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].model, 6);

    // Sex not given: no model until one is chosen; a bad picture only disables 头像微调.
    panel.MessageReceived(ParsePortMessage("Bea|*|/no/such.png|*|*"));
    // With no sex there is no build, and the sex combo stays unselected at -1.
    EXPECT_EQ(built.size(), 1u);
    EXPECT_EQ(panel.baSex->currentIndex(), -1);
    EXPECT_FALSE(panel.baHead->isEnabled());
    EXPECT_FALSE(panel.isHidden());
    EXPECT_TRUE(panel.balbl->text().contains("/no/such.png"));

    // The operator works on Bea: later messages wait, in order.
    panel.setEditing(true);
    panel.MessageReceived(ParsePortMessage("Cy|1|*|*|*"));
    panel.MessageReceived(ParsePortMessage("Di|2|*|*|*"));
    EXPECT_EQ(panel.queued(), 2);
    EXPECT_EQ(panel.baName->text(), "Bea");

    // Saving without a sex keeps Bea and the queue.
    AutoSaveResult r = panel.save({}, "bob", "0");
    EXPECT_EQ(r.message, QStringLiteral("还未选择性别，谢谢."));
    // A refused save keeps both Bea and the queue.
    EXPECT_EQ(panel.queued(), 2);

    panel.baSex->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, so the signal is raised by hand as a user's
    // choice would raise it. With Bea's type not given, this builds model row 1.
    emit panel.baSex->activated(1);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[1].model, 1);
    // A successful save stores exactly the slider list passed in and moves to the next queued
    // person, Cy.
    r = panel.save({{1, 1750}}, "crop", "0");
    EXPECT_TRUE(r.saved) << r.message.toStdString();
    EXPECT_EQ(panel.baName->text(), "Cy");
    EXPECT_EQ(panel.queued(), 1);
    EXPECT_EQ(ReadPersons().back().measures, (std::vector<std::pair<int, double>>{{1, 1750}}));
    // discard drops Cy without saving and shows Di, which empties the queue.
    panel.discard();
    EXPECT_EQ(panel.baName->text(), "Di");
    EXPECT_EQ(panel.queued(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    // The QApplication must exist before any test creates widgets or sockets.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
