// The keys beside the arrows: which command each key and its modifiers start, and that other modifiers
// leave the key to the rest of the window.
#include "timeline/Edit_Keys.h"

#include <QSet>
#include <QTest>

// Rows carry the expected command as a meta type: addColumn stores it and QFETCH asks for it again
// by the same type.
Q_DECLARE_METATYPE(Edit_Command)

class Tst_Edit_Keys : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs the slot ending in _data first, then calls Command once for each row it added, so
    // both must agree on column names and types.
    void Command_data();
    void Command();
    void No_Key_Means_Two_Things();
};

void Tst_Edit_Keys::Command_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Edit_Command>("command");
    // Qt::ControlModifier stands for the Command key on macOS by default, so there the ctrl rows
    // mean Cmd+Z and the like.
    const Qt::KeyboardModifiers plain = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                                alt = Qt::AltModifier;
    using C = Edit_Command;
    QTest::newRow("I sets the start") << int(Qt::Key_I) << plain << C::Set_Start;
    // A None row like this one fails if the lookup goes by the key alone and ignores its
    // modifiers.
    QTest::newRow("Shift+I is not I") << int(Qt::Key_I) << shift << C::None;
    QTest::newRow("O sets the end") << int(Qt::Key_O) << plain << C::Set_End;
    QTest::newRow("Ctrl+O stays Open's") << int(Qt::Key_O) << ctrl << C::None;
    QTest::newRow("Delete removes") << int(Qt::Key_Delete) << plain << C::Remove_Segment;
    QTest::newRow("Backspace removes too") << int(Qt::Key_Backspace) << plain << C::Remove_Segment;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << plain << C::Escape;
    QTest::newRow("P previews the cuts") << int(Qt::Key_P) << plain << C::Preview_Cuts;
    QTest::newRow("Shift+P previews the fast cuts") << int(Qt::Key_P) << shift << C::Preview_Fast_Cuts;
    QTest::newRow("Ctrl+Z undoes") << int(Qt::Key_Z) << ctrl << C::Undo;
    QTest::newRow("Ctrl+Shift+Z redoes") << int(Qt::Key_Z) << (ctrl | shift) << C::Redo;
    QTest::newRow("Ctrl+Y redoes") << int(Qt::Key_Y) << ctrl << C::Redo;
    QTest::newRow("plain Z does nothing") << int(Qt::Key_Z) << plain << C::None;
    QTest::newRow("comma: a picture back") << int(Qt::Key_Comma) << plain << C::Previous_Frame;
    QTest::newRow("period: a picture on") << int(Qt::Key_Period) << plain << C::Next_Frame;
    QTest::newRow("Shift+comma: keyframe back") << int(Qt::Key_Comma) << shift << C::Previous_Keyframe;
    QTest::newRow("Shift+period: keyframe on") << int(Qt::Key_Period) << shift << C::Next_Keyframe;
    // Shift+comma can arrive as Key_Less, since Qt may report the character the layout yields.
    // With or without Shift it must give the same command as Key_Comma with Shift.
    QTest::newRow("< as its layout gives it") << int(Qt::Key_Less) << plain << C::Previous_Keyframe;
    QTest::newRow("< with Shift") << int(Qt::Key_Less) << shift << C::Previous_Keyframe;
    QTest::newRow("> with Shift") << int(Qt::Key_Greater) << shift << C::Next_Keyframe;
    QTest::newRow("Shift+Left: a second back") << int(Qt::Key_Left) << shift << C::Second_Back;
    QTest::newRow("Shift+Right: a second on") << int(Qt::Key_Right) << shift << C::Second_Forward;
    QTest::newRow("plain arrows are the playhead filter's") << int(Qt::Key_Left) << plain << C::None;
    QTest::newRow("Home") << int(Qt::Key_Home) << plain << C::Go_To_Start;
    QTest::newRow("End") << int(Qt::Key_End) << plain << C::Go_To_End;
    QTest::newRow("Up: the previous edge") << int(Qt::Key_Up) << plain << C::Previous_Edge;
    QTest::newRow("Down: the next edge") << int(Qt::Key_Down) << plain << C::Next_Edge;
    QTest::newRow("Space plays or pauses") << int(Qt::Key_Space) << plain << C::Toggle_Play;
    QTest::newRow("Ctrl+G goes to a time") << int(Qt::Key_G) << ctrl << C::Go_To_Time;
    QTest::newRow("plain G does nothing") << int(Qt::Key_G) << plain << C::None;
    QTest::newRow("+ zooms in") << int(Qt::Key_Plus) << plain << C::Zoom_In;
    // On a US layout plus is typed as Shift and =, so Key_Equal zooms in whether or not Shift is
    // held. Minus needs no Shift there, and Shift+- stays None.
    QTest::newRow("Shift+= zooms in") << int(Qt::Key_Equal) << shift << C::Zoom_In;
    QTest::newRow("= zooms in") << int(Qt::Key_Equal) << plain << C::Zoom_In;
    QTest::newRow("- zooms out") << int(Qt::Key_Minus) << plain << C::Zoom_Out;
    QTest::newRow("Shift+- is not zoom") << int(Qt::Key_Minus) << shift << C::None;
    QTest::newRow("Alt leaves every key alone") << int(Qt::Key_I) << alt << C::None;
    QTest::newRow("a key not in the table") << int(Qt::Key_Q) << plain << C::None;
}

void Tst_Edit_Keys::Command()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(Edit_Command, command);
    QCOMPARE(Edit_Command_Of(key, modifiers), command);
}

// Each key with its modifiers stands once in the table, so the order of its rows cannot matter.
void Tst_Edit_Keys::No_Key_Means_Two_Things()
{
    QSet<QPair<int, int>> seen;
    for (const Edit_Key &entry : Edit_Keys()) {
        // The flags become a plain int so that QSet can hash the pair. Key_P alone and Key_P with
        // Shift are then two distinct entries.
        const QPair<int, int> pressed {entry.key, int(entry.modifiers.toInt())};
        // On a repeat the message is the key code in hexadecimal: Key_Left would show as 1000012.
        QVERIFY2(!seen.contains(pressed), qPrintable(QString::number(entry.key, 16)));
        seen.insert(pressed);
        // A table row giving None would look to the caller just like a key that is not in the
        // table.
        QVERIFY(entry.command != Edit_Command::None);
    }
}

// Key codes and modifiers are plain QtCore values, so a core application without a window system
// is enough.
QTEST_GUILESS_MAIN(Tst_Edit_Keys)
#include "tst_edit_keys.moc"
