// The command port in the running main window, on a fresh copy of the demo folder: a message sent
// over a loopback socket builds a person on the body row its keys name, the operator saves it, and
// it is stored and listed.

#include "person/AutoPanel.h"
#include "person/CommandPort.h"
#include "platform/DialogService.h"
#include "shell/MainForm.h"
#include "../support/DemoFolder.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirra;

TEST(CommandPortRun, AMessageBuildsAPersonThatIsSaved) {
    // A free loopback port for this run.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    qputenv("MIRRA_PORT", QByteArray::number(port));
    RecordingDialogService* dialogs = RecordingDialogService::installFresh();
    Tmain_form form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(form.commandPort().isListening()) << form.commandPort().lastError().toStdString();
    EXPECT_EQ(form.commandPort().port(), port);
    const size_t before = form.store().persons.size();

    // A woman, body type 2 (full), four measures in cm, sent in two pieces.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("Mary Ann|2||2|96,");
    client.flush();
    QTest::qWait(50);
    client.write("80,104,76\n");
    client.flush();
    QElapsedTimer t;
    t.start();
    while (!form.autoPanel().isVisible() && t.elapsed() < 10000) QTest::qWait(20);
    ASSERT_TRUE(form.autoPanel().isVisible());
    EXPECT_EQ(form.autoPanel().baName->text(), QStringLiteral("Mary Ann"));
    EXPECT_EQ(form.CurrentModelSelection[0], 2);
    EXPECT_EQ(form.CurrentModelSelection[1], 3);
    EXPECT_EQ(form.CurrentModelSelection[2], 5);  // the row of sex 2 and body type 2 in models.ini

    QTest::mouseClick(form.autoPanel().baSave, Qt::LeftButton);
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_EQ(dialogs->shown.back().icon, MessageIcon::Information) << dialogs->shown.back().text.toStdString();
    ASSERT_EQ(form.store().persons.size(), before + 1);
    const THuman& p = form.store().persons.back();
    EXPECT_EQ(p.name, QStringLiteral("Mary Ann"));
    EXPECT_EQ(p.model, 5);
    EXPECT_FALSE(p.hairKey.isEmpty());
    EXPECT_FALSE(p.bodyTexture.isEmpty());
    DialogService::install(nullptr);
    qunsetenv("MIRRA_PORT");
}

int main(int argc, char** argv) { return RunOnDemoCopy(argc, argv); }
