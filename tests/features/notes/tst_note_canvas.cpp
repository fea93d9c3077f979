/*
 * Exercises the notes panel from outside: it clicks buttons found by object name, types into the
 * fields and sets colours through the controller, then compares the cards with the notes in the
 * document. Each test gets its own temporary file and a loaded controller. Most add notes first
 * and then show the panel, and cards can be asked for only after that. Cards belong to positions
 * and not to notes, so several tests follow a card while the notes move under it. Animated values
 * such as fills and widths are waited for; what has to change at once is compared directly.
 */
#include "fakes.h"

#include "features/notes/color_dot.h"
#include "features/notes/note_canvas.h"
#include "features/notes/note_card.h"
#include "features/notes/palette_area.h"
#include "ui/theme.h"
#include "workspace/workspace_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using namespace quillbox;
using namespace quillbox::testing;

namespace {

// Written as alpha, red, green, blue. The three tints have alpha 0x42, 66 of 255 or about 26%, so
// the panel shows through them; the grey is opaque.
constexpr Argb kDarkGrey = 0xFF252525;
constexpr Argb kLime = 0x42CCFF00;
constexpr Argb kAqua = 0x4200FFC8;
constexpr Argb kLavender = 0x42B388FF;

// Eight lower-case hex digits, padded with zeros, alpha first: kLime gives "colorDot_42ccff00". It
// has to match the object name the dots carry.
QString dotName(Argb color) {
    return QStringLiteral("colorDot_%1").arg(color, 8, 16, QChar('0'));
}

QTextEdit* fieldOf(NoteCard* card) {
    return card->findChild<QTextEdit*>(QStringLiteral("noteField"));
}

// Null when the card has no dot of exactly this colour, alpha included.
ColorDot* dotOf(NoteCard* card, Argb color) {
    return card->findChild<ColorDot*>(dotName(color));
}

// Returns void because QVERIFY2 leaves the function with a plain return. A button that is missing
// or hidden is reported by its name and gets no click.
void click(QWidget* parent, const QString& name) {
    auto* button = parent->findChild<QAbstractButton*>(name);
    QVERIFY2(button, qPrintable(name));
    QVERIFY2(button->isVisible(), qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

// A loaded workspace and the notes panel on it, laid out in a window the way the main
// screen places it: the panel on top, free space below.
struct Fixture {
    // Only starts the load: the document is not ready until load() has returned true.
    explicit Fixture(const QString& path) : controller(path, host, dialogs) {
        controller.session().setAutoSaveDelay(60'000);
        controller.start();
    }

    // Gives up after five seconds and returns false, which leaves it to the caller to fail the
    // test.
    bool load() {
        return QTest::qWaitFor([&] { return !controller.document().isLoading(); }, 5000);
    }

    // Notes with these texts, first one first.
    void addNotes(const QStringList& texts) {
        // Backwards, because addNote() puts the new note first: adding "beta" and then "alpha"
        // leaves "alpha" on top. For the same reason front() is the note just added.
        for (auto it = texts.crbegin(); it != texts.crend(); ++it) {
            controller.addNote();
            controller.editNote(controller.document().currentNotes().front().id, *it);
        }
    }

    // Has to run before card() or fieldTexts(), since canvas is null until then. Colours set
    // before this call are there at the cards' first showing; those set after it reach cards
    // already on screen.
    NoteCanvas& showCanvas() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        canvas = new NoteCanvas(controller, window.get());
        layout->addWidget(canvas);
        // The stretch takes the free height, so the panel's own height follows its content and can
        // be measured.
        layout->addStretch();
        window->resize(900, 900);
        window->show();
        window->activateWindow();
        return *canvas;
    }

    NoteCard* card(std::size_t k) const { return canvas->cards().at(k); }

    // What the cards show, in their order; storedTexts() gives what the document holds. Comparing
    // both tells a wrong display from a wrong edit.
    QStringList fieldTexts() const {
        QStringList out;
        for (NoteCard* c : canvas->cards()) {
            out << fieldOf(c)->toPlainText();
        }
        return out;
    }

    QStringList storedTexts() {
        QStringList out;
        for (const Note& n : controller.document().currentNotes()) {
            out << QString::fromStdString(n.text);
        }
        return out;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // window and its panel go before the controller, and the controller before the host and
    // dialogs it refers to.
    RecordingHost host;
    ScriptedDialogs dialogs;
    WorkspaceController controller;
    std::unique_ptr<QWidget> window;
    // Owned by the window; null until showCanvas().
    NoteCanvas* canvas = nullptr;
};

} // namespace

class TstNoteCanvas : public QObject {
    Q_OBJECT

private slots:
    // Sends the standard paths to test locations, so a run does not touch the user's own settings
    // and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_f = std::make_unique<Fixture>(m_dir->filePath(QStringLiteral("notes.qbxdb")));
        QVERIFY(m_f->load());
    }
    void cleanup() {
        // The controller's file is in the directory, so the fixture goes first.
        m_f.reset();
        m_dir.reset();
    }

    void emptyList_showsOnlyTheHint() {
        NoteCanvas& canvas = m_f->showCanvas();
        QVERIFY(canvas.cards().empty());
        auto* hint = canvas.findChild<QLabel*>(QStringLiteral("emptyNotesText"));
        // The pointer is tested first, so a missing label fails the check instead of crashing it.
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("Nenhuma nota ainda. Crie uma nota livre para "
                                              "registrar ideias, contexto ou lembretes deste "
                                              "projeto."));

        click(&canvas, QStringLiteral("addNoteButton"));
        QCOMPARE(canvas.cards().size(), 1u);
        QVERIFY(!hint->isVisible());
    }

    void addNote_putsEmptyUncolouredCardFirst_othersKeepTheirTexts() {
        m_f->addNotes({QStringLiteral("alpha"), QStringLiteral("beta")});
        NoteCanvas& canvas = m_f->showCanvas();
        // Set with the cards already on screen, so the first card is on its way to lime when the
        // new note takes its place.
        m_f->controller.editNoteColor(m_f->controller.document().currentNotes()[0].id, kLime);

        click(&canvas, QStringLiteral("addNoteButton"));

        QCOMPARE(m_f->fieldTexts(), QStringList({"", "alpha", "beta"}));
        QCOMPARE(m_f->storedTexts(), QStringList({"", "alpha", "beta"}));
        // A new note has no colour at all; dark grey is only how the card shows that.
        QVERIFY(!m_f->controller.document().currentNotes()[0].color.has_value());
        // The first card served the lime note before; it moves to the plain look.
        QTRY_COMPARE(m_f->card(0)->fillColor().rgba(), kDarkGrey);
        QVERIFY(dotOf(m_f->card(0), kDarkGrey)->isMarked());
        // This card showed the plain "beta" until now and takes over the lime along with "alpha".
        QTRY_COMPARE(m_f->card(1)->fillColor().rgba(), kLime);
        QCOMPARE(fieldOf(m_f->card(0))->placeholderText(), QStringLiteral("Digite sua nota..."));
    }

    // A new note goes first and the cards shift by one note: an open palette stays with the
    // note it was opened for, and the new note's card shows none.
    void addNote_openPaletteStaysWithItsNote() {
        m_f->addNotes({QStringLiteral("alpha"), QStringLiteral("beta")});
        NoteCanvas& canvas = m_f->showCanvas();
        // Opened for "alpha", which is on the first card now and on the second after the add.
        click(m_f->card(0), QStringLiteral("paletteButton"));
        QVERIFY(m_f->card(0)->isPaletteOpen());

        click(&canvas, QStringLiteral("addNoteButton"));

        QCOMPARE(m_f->fieldTexts(), QStringList({"", "alpha", "beta"}));
        QVERIFY(!m_f->card(0)->isPaletteOpen());
        QVERIFY(m_f->card(1)->isPaletteOpen());
        QVERIFY(!m_f->card(2)->isPaletteOpen());
        // Its colours act on that note.
        click(m_f->card(1), dotName(kLime));
        QCOMPARE(m_f->controller.document().currentNotes()[1].color, std::optional<Argb>(kLime));
        QVERIFY(!m_f->controller.document().currentNotes()[0].color.has_value());
    }

    // Every keystroke rebuilds the panel; the caret must stay where typing put it.
    void typing_neverMovesCaretOrReplacesText() {
        m_f->addNotes({QStringLiteral("helloworld"), QStringLiteral("other")});
        m_f->showCanvas();
        // Focus and caret behave as they do for a person only when the window is active.
        QVERIFY(QTest::qWaitForWindowActive(m_f->window.get()));
        NoteCard* card = m_f->card(0);
        QTextEdit* field = fieldOf(card);
        field->setFocus();
        QTextCursor cursor = field->textCursor();
        // Between "hello" and "world", so a caret sent to either end of the text would be noticed.
        cursor.setPosition(5);
        field->setTextCursor(cursor);
        // Made after the notes were added, so it counts only what the typing causes.
        QSignalSpy rebuilds(&m_f->controller.document(), &WorkspaceDocument::notesChanged);
        const int historySteps = m_f->controller.document().undoStack()->count();

        // Text and caret as they should be, kept apart from the field. Starting at 5, the keys
        // give "helloaworld" (6), "helloa world" (7), "helloa bworld" (8), a line break after the
        // b (9), and Backspace takes that out again (8).
        QString expected = QStringLiteral("helloworld");
        int caret = 5;
        // A key and what it does at the caret: inserts this text, or (empty) removes the
        // character before it.
        const std::vector<std::pair<Qt::Key, QString>> steps{{Qt::Key_A, "a"},
                                                             {Qt::Key_Space, " "},
                                                             {Qt::Key_B, "b"},
                                                             {Qt::Key_Return, "\n"},
                                                             {Qt::Key_Backspace, ""}};
        for (const auto& [key, typed] : steps) {
            QTest::keyClick(field, key);
            if (typed.isEmpty()) {
                // The caret moves back first, so the index is that of the character before it.
                expected.remove(--caret, 1);
            } else {
                // Inserts at the old caret, and only then moves past the new character.
                expected.insert(caret++, typed);
            }
            // The same objects, not equal ones: a card or field made anew would lose its focus and
            // caret.
            QVERIFY(m_f->card(0) == card && fieldOf(card) == field);
            QCOMPARE(field->toPlainText(), expected);
            QCOMPARE(m_f->storedTexts().front(), expected);
            // Setting the whole text of a QTextEdit again sends its caret to the start, so this
            // fails if the text is written back after a key.
            QCOMPARE(field->textCursor().position(), caret);
            QVERIFY(!field->textCursor().hasSelection());
        }
        // The typing is one step of the workspace's history; the field keeps none of its own.
        QCOMPARE(m_f->controller.document().undoStack()->count(), historySteps + 1);
        // With an undo history of its own, the field could step back without the document knowing.
        QVERIFY(!field->document()->isUndoAvailable());
        // One change for each of the five keys, even though they end up as a single step to undo.
        QCOMPARE(rebuilds.count(), 5);
        QCOMPARE(m_f->storedTexts().back(), QStringLiteral("other"));
        QCOMPARE(m_f->fieldTexts().back(), QStringLiteral("other"));
    }

    // Cards belong to positions: removing a note hands the card its successor's note, with
    // the field replaced and the caret after the last character. The palette was the removed
    // note's: it closes rather than pass to the next note.
    void deleteFirstOfThree_cardsFollowPositions() {
        m_f->addNotes(
            {QStringLiteral("one"), QStringLiteral("second note"), QStringLiteral("three")});
        NoteCanvas& canvas = m_f->showCanvas();
        NoteCard* first = m_f->card(0);
        NoteCard* third = m_f->card(2);
        // Turns null by itself when the card is destroyed, so it can be tested afterwards without
        // touching freed memory.
        QPointer<NoteCard> lastCard(third);
        // Selects "on" of "one". Were the old positions kept, the next note's text would show up
        // with a selection.
        QTextCursor cursor = fieldOf(first)->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(2, QTextCursor::KeepAnchor);
        fieldOf(first)->setTextCursor(cursor);
        click(first, QStringLiteral("paletteButton"));

        click(first, QStringLiteral("deleteButton"));

        // The list is short by one card at once, whether or not the card object has been destroyed
        // yet.
        QCOMPARE(canvas.cards().size(), 2u);
        QCOMPARE(m_f->card(0), first);
        QCOMPARE(m_f->fieldTexts(), QStringList({"second note", "three"}));
        QCOMPARE(m_f->storedTexts(), QStringList({"second note", "three"}));
        const QTextCursor after = fieldOf(first)->textCursor();
        QVERIFY(!after.hasSelection());
        // After the last of the 11 characters of "second note".
        QCOMPARE(after.position(), int(QStringLiteral("second note").size()));
        QVERIFY(!first->isPaletteOpen());
        QVERIFY(!m_f->card(1)->isPaletteOpen());
        // The card that goes is the third, though the click was on the first. The wait leaves room
        // for deletion in a later event, which matters in the next step, where the card removed is
        // the one whose button is handling the click.
        QTRY_VERIFY(lastCard.isNull());

        // Deleting through the last card's own button removes that very card.
        click(m_f->card(1), QStringLiteral("deleteButton"));
        QCOMPARE(m_f->storedTexts(), QStringList({"second note"}));
        QCOMPARE(canvas.cards().size(), 1u);
    }

    void selectingAnotherProject_showsItsNotes() {
        m_f->addNotes({QStringLiteral("a1"), QStringLiteral("a2")});
        m_f->showCanvas();
        // The new project becomes the current one, so the next note goes into it and the panel
        // shows its notes alone.
        m_f->controller.addProject();
        m_f->addNotes({QStringLiteral("b1")});
        QCOMPARE(m_f->fieldTexts(), QStringList({"b1"}));
        QCOMPARE(fieldOf(m_f->card(0))->textCursor().position(), 2);
        m_f->controller.document().selectProject(0);
        QCOMPARE(m_f->fieldTexts(), QStringList({"a1", "a2"}));
    }

    void paletteMarks_data() {
        QTest::addColumn<std::optional<Argb>>("color");
        QTest::addColumn<int>("marked"); // index into the palette, -1 for none
        // A note without a colour marks the same dot as one that is dark grey.
        QTest::newRow("no colour") << std::optional<Argb>() << 0;
        QTest::newRow("dark grey") << std::optional<Argb>(kDarkGrey) << 0;
        // The decimal number is 0x42CCFF00, the same value as kLime, so it has to mark the same
        // dot.
        QTest::newRow("lime (1120730880)") << std::optional<Argb>(1120730880u) << 1;
        QTest::newRow("aqua") << std::optional<Argb>(kAqua) << 2;
        QTest::newRow("lavender") << std::optional<Argb>(kLavender) << 3;
        // Same red, green and blue as lime but alpha 0x40 instead of 0x42: a dot is marked only
        // for the exact value.
        QTest::newRow("other colour") << std::optional<Argb>(0x40CCFF00u) << -1;
        QTest::newRow("opaque lime") << std::optional<Argb>(0xFFCCFF00u) << -1;
    }
    void paletteMarks() {
        QFETCH(std::optional<Argb>, color);
        QFETCH(int, marked);
        m_f->addNotes({QStringLiteral("x")});
        if (color) {
            m_f->controller.editNoteColor(m_f->controller.document().currentNotes()[0].id, *color);
        }
        m_f->showCanvas();
        NoteCard* card = m_f->card(0);

        // First showing: final look at once, no animation.
        QCOMPARE(card->fillColor().rgba(), color.value_or(kDarkGrey));
        for (int i = 0; i < int(NoteCard::kPaletteColors.size()); ++i) {
            ColorDot* dot = dotOf(card, NoteCard::kPaletteColors[std::size_t(i)]);
            QVERIFY(dot);
            // With marked at -1 this expects false for each dot, as no index equals it.
            QCOMPARE(dot->isMarked(), i == marked);
            // The marked dot is two pixels larger each way, and at a first showing it has that
            // size without growing into it.
            QCOMPARE(dot->size(), i == marked ? QSize(16, 16) : QSize(14, 14));
            QVERIFY(!dot->isVisible()); // palette closed
        }
    }

    void pickColour_storesItAndSetsContrast_data() {
        QTest::addColumn<Argb>("dot");
        QTest::addColumn<Argb>("contrast");
        QTest::newRow("lime") << kLime << NoteCard::kDarkText;
        QTest::newRow("aqua") << kAqua << NoteCard::kDarkText;
        QTest::newRow("lavender") << kLavender << NoteCard::kLightText;
        QTest::newRow("dark grey") << kDarkGrey << NoteCard::kLightText;
    }
    void pickColour_storesItAndSetsContrast() {
        QFETCH(Argb, dot);
        QFETCH(Argb, contrast);
        m_f->addNotes({QStringLiteral("pick me")});
        m_f->showCanvas();
        NoteCard* card = m_f->card(0);
        // Hidden until the palette opens; click() would refuse the dot before that.
        QVERIFY(!dotOf(card, dot)->isVisible());

        click(card, QStringLiteral("paletteButton"));
        QVERIFY(card->isPaletteOpen());
        click(card, dotName(dot));

        // Taken after the pick. It refers to the document's own note, so no edit may come between
        // this line and the last use.
        const Note& note = m_f->controller.document().currentNotes()[0];
        QCOMPARE(note.color, std::optional<Argb>(dot));
        QCOMPARE(note.text, std::string("pick me"));
        // Compared in 64 bits because the colour is stored as a positive number: dark grey is
        // 4280624421, more than a signed 32-bit integer holds.
        QCOMPARE(note.toJson().at("color").get<std::int64_t>(), std::int64_t(dot));
        // The text colour changes at once while the fill is still fading, so this is not waited
        // for and the fill further down is.
        QCOMPARE(card->contrastColor().rgba(), contrast);
        QCOMPARE(fieldOf(card)->palette().color(QPalette::Text).rgba(), contrast);
        // Picking a colour leaves the palette open, so another can be tried straight away.
        QVERIFY(card->isPaletteOpen());
        for (Argb value : NoteCard::kPaletteColors) {
            QCOMPARE(dotOf(card, value)->isMarked(), value == dot);
        }
        QTRY_COMPARE(card->fillColor().rgba(), dot);
        QTRY_COMPARE(dotOf(card, dot)->size(), QSize(16, 16));
        QCOMPARE(m_f->fieldTexts(), QStringList({"pick me"}));
    }

    void pickColour_fadesFromTheOldFill() {
        m_f->addNotes({QStringLiteral("x")});
        m_f->showCanvas();
        NoteCard* card = m_f->card(0);
        click(card, QStringLiteral("paletteButton"));
        click(card, dotName(kLime));
        // Read right after the click, with no events handled in between: the fade has to begin at
        // the old fill and not jump to the new one.
        QCOMPARE(card->fillColor().rgba(), kDarkGrey);
        QTRY_COMPARE(card->fillColor().rgba(), kLime);
        const QColor border = card->borderColor();
        // The border is the contrast colour at a tenth of its strength. Its red, green and blue
        // are compared without alpha, and alpha gets a tolerance because it is stored rounded.
        QCOMPARE(border.rgb(), QColor::fromRgba(NoteCard::kDarkText).rgb());
        QVERIFY(qAbs(border.alphaF() - 0.1) < 0.01);
    }

    void contrastColour_data() {
        QTest::addColumn<Argb>("fill");
        QTest::addColumn<Argb>("contrast");
        QTest::newRow("dark grey") << kDarkGrey << NoteCard::kLightText;
        QTest::newRow("lime") << kLime << NoteCard::kDarkText;
        QTest::newRow("aqua") << kAqua << NoteCard::kDarkText;
        QTest::newRow("lavender (L 0.344)") << kLavender << NoteCard::kLightText;
        QTest::newRow("white") << Argb(0xFFFFFFFF) << NoteCard::kDarkText;
        QTest::newRow("black") << Argb(0xFF000000) << NoteCard::kLightText;
        // Treated like opaque white although its alpha is 0: the form without a theme goes by red,
        // green and blue.
        QTest::newRow("transparent white") << Argb(0x00FFFFFF) << NoteCard::kDarkText;
        // This row and the next fix where the rule turns: 0.3467 still gets light text and 0.3515
        // gets dark text, so the limit lies between them. Lavender, at 0.344, is just under it.
        QTest::newRow("grey 159 (L 0.3467)") << Argb(0xFF9F9F9F) << NoteCard::kLightText;
        QTest::newRow("grey 160 (L 0.3515)") << Argb(0xFFA0A0A0) << NoteCard::kDarkText;
        QTest::newRow("pure green (L 0.7152)") << Argb(0xFF00FF00) << NoteCard::kDarkText;
        QTest::newRow("pure red (L 0.2126)") << Argb(0xFFFF0000) << NoteCard::kLightText;
    }
    void contrastColour() {
        QFETCH(Argb, fill);
        QFETCH(Argb, contrast);
        QCOMPARE(NoteCard::onNoteColor(fill), contrast);
    }

    // Translucent tints come out pale on the light panel; the dark theme keeps the plain rule.
    void contrastColour_asDrawnInEachTheme_data() {
        QTest::addColumn<Argb>("fill");
        QTest::addColumn<Argb>("onDark");
        QTest::addColumn<Argb>("onLight");
        const Argb dark = NoteCard::kDarkText;
        const Argb light = NoteCard::kLightText;
        QTest::newRow("dark grey") << kDarkGrey << light << light;
        QTest::newRow("lime") << kLime << dark << dark;
        QTest::newRow("aqua") << kAqua << dark << dark;
        // The one palette colour whose text depends on the theme: at 26% over the light panel it
        // comes out pale enough for dark text.
        QTest::newRow("lavender") << kLavender << light << dark;
        // Opaque, so nothing of the panel shows through and both themes agree.
        QTest::newRow("opaque lavender") << Argb(0xFFB388FF) << light << light;
        // Over pure white, alpha 64 of black leaves a grey of 255 - 64 = 191, well above the 160
        // that already gets dark text.
        QTest::newRow("quarter black") << Argb(0x40000000) << light << dark;
    }
    void contrastColour_asDrawnInEachTheme() {
        QFETCH(Argb, fill);
        QFETCH(Argb, onDark);
        QFETCH(Argb, onLight);
        QCOMPARE(NoteCard::onNoteColor(fill, Theme::darkTheme()), onDark);
        QCOMPARE(NoteCard::onNoteColor(fill, Theme::light()), onLight);
    }

    void themeSwitch_recolorsALavenderCard() {
        m_f->addNotes({QStringLiteral("pale")});
        m_f->controller.editNoteColor(m_f->controller.document().currentNotes()[0].id, kLavender);
        m_f->showCanvas();
        NoteCard* card = m_f->card(0);
        // The current theme is shared by the whole program, so it is kept here and put back
        // further down.
        const Theme before = Theme::current();
        // Reads the palette again at each call, so it gives the colour under the theme set just
        // before.
        auto textColour = [&] { return fieldOf(card)->palette().color(QPalette::Text).rgba(); };
        Theme::setCurrent(Theme::light());
        const Argb onLight = textColour();
        const QRgb lightBorder = card->borderColor().rgb();
        Theme::setCurrent(Theme::darkTheme());
        const Argb onDark = textColour();
        // Put back before the comparisons: a QCOMPARE that fails leaves the function, and the
        // tests after it would run in the wrong theme.
        Theme::setCurrent(before);
        QCOMPARE(onLight, NoteCard::kDarkText);
        QCOMPARE(lightBorder, QColor::fromRgba(NoteCard::kDarkText).rgb());
        QCOMPARE(onDark, NoteCard::kLightText);
    }

    void hoveredCardButtons_keepTheirIconVisible_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<std::optional<Argb>>("color");
        QTest::addColumn<QString>("button");
        // Two themes, two buttons, and each with and without a colour: eight rows.
        for (const bool dark : {false, true}) {
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            for (const char* button : {"paletteButton", "deleteButton"}) {
                QTest::addRow("%s, no colour, %s", qPrintable(theme), button)
                    << dark << std::optional<Argb>() << QString::fromLatin1(button);
                QTest::addRow("%s, lime, %s", qPrintable(theme), button)
                    << dark << std::optional<Argb>(kLime) << QString::fromLatin1(button);
            }
        }
    }
    // Under the pointer a card's buttons tint, and the icon stays as plain against the tint as
    // it is against the card (in the light theme the white icon of a dark note once sat on a
    // white square).
    void hoveredCardButtons_keepTheirIconVisible() {
        QFETCH(bool, dark);
        QFETCH(std::optional<Argb>, color);
        QFETCH(QString, button);
        const Theme theme = dark ? Theme::darkTheme() : Theme::light();
        Theme::install(theme);
        m_f->addNotes({QStringLiteral("nota")});
        if (color) {
            m_f->controller.editNoteColor(m_f->controller.document().currentNotes()[0].id, *color);
        }
        m_f->showCanvas();
        // The card has to be laid out before the button's geometry means anything.
        QVERIFY(QTest::qWaitForWindowExposed(m_f->window.get()));
        NoteCard* card = m_f->card(0);
        auto* target = card->findChild<QAbstractButton*>(button);
        QVERIFY(target);
        // The button as seen on its card.
        const auto picture = [&] { return card->grab(target->geometry()).toImage(); };
        // How far the icon stands out: the largest difference in lightness inside the button
        // from what lies at its inner corner.
        const auto iconContrast = [&] {
            const QImage image = picture();
            // Three pixels are left out on each side, so the button's edge and corners do not
            // count as icon.
            const QRect inner = image.rect().adjusted(3, 3, -3, -3);
            const float ground = image.pixelColor(inner.topLeft()).lightnessF();
            float most = 0;
            // QRect's bottom() and right() are the last pixels inside it, hence the <=.
            for (int y = inner.top(); y <= inner.bottom(); ++y) {
                for (int x = inner.left(); x <= inner.right(); ++x) {
                    // The absolute difference serves both a light icon on a dark ground and a dark
                    // one on a light ground.
                    most = std::max(most, std::abs(image.pixelColor(x, y).lightnessF() - ground));
                }
            }
            return most;
        };
        // The pointer's state is set on the button itself: a card made where the last one
        // was would start under a pointer that never moved.
        target->setAttribute(Qt::WA_UnderMouse, false);
        const QImage plain = picture();
        const float plainContrast = iconContrast();
        target->setAttribute(Qt::WA_UnderMouse, true);
        // grab() renders the card anew, so the changed attribute shows without waiting for a
        // repaint.
        const QImage hovered = picture();
        const float hoveredContrast = iconContrast();
        // All pictures are taken by now. The dark theme goes in before the checks, since a failing
        // one returns and would leave the light theme to the next test.
        const Theme back = Theme::darkTheme();
        Theme::install(back);

        QVERIFY(hovered != plain); // the hover shows
        // A floor for the check after it: with an icon that cannot be seen in either state,
        // comparing the two would prove nothing.
        QVERIFY2(plainContrast > 0.08F, qPrintable(QString::number(plainContrast)));
        // The tint may cost up to a quarter of the contrast: a plain 0.40 needs more than 0.30
        // under the pointer.
        QVERIFY2(
            hoveredContrast > 0.75F * plainContrast,
            qPrintable(QStringLiteral("%1 against %2").arg(hoveredContrast).arg(plainContrast)));
    }

    void hideAndShow_closesEveryPalette() {
        m_f->addNotes({QStringLiteral("a"), QStringLiteral("b")});
        NoteCanvas& canvas = m_f->showCanvas();
        click(m_f->card(0), QStringLiteral("paletteButton"));
        click(m_f->card(1), QStringLiteral("paletteButton"));

        canvas.hide();
        // Hiding drops the cards, and with them their open palettes; canvas.show() makes new ones
        // from the notes as they are then.
        QVERIFY(canvas.cards().empty());
        m_f->controller.addNote(); // changes while hidden are picked up on showing
        canvas.show();

        // Compared without waiting: the cards are there, with the note added meanwhile, when
        // show() returns.
        QCOMPARE(m_f->fieldTexts(), QStringList({"", "a", "b"}));
        for (NoteCard* card : canvas.cards()) {
            QVERIFY(!card->isPaletteOpen());
        }
    }

    void paletteSwitch_slidesInAndOut() {
        m_f->addNotes({QStringLiteral("a")});
        m_f->showCanvas();
        NoteCard* card = m_f->card(0);
        auto* area = card->findChild<QWidget*>(QStringLiteral("paletteArea"));
        QWidget* lime = dotOf(card, kLime);
        click(card, QStringLiteral("paletteButton"));
        QTRY_VERIFY(area->width() > 0);
        // A width above 0 is already true halfway in, so the end of the slide is waited for before
        // the dots' places are checked.
        QTRY_VERIFY(!qobject_cast<PaletteArea*>(area)->isSwitching());
        // Fully in: the dots sit inside the area.
        QVERIFY(area->rect().contains(QRect(lime->mapTo(area, QPoint(0, 0)), lime->size())));

        click(card, QStringLiteral("paletteButton"));
        // Closed at once as far as the card's state goes, while the dots are still on their way
        // out.
        QVERIFY(!card->isPaletteOpen());
        QVERIFY(lime->isVisible()); // still leaving
        QTRY_VERIFY(!lime->isVisible());
        QTRY_COMPARE(area->width(), 0);
    }

    void manyLines_makeCardAndPanelTaller() {
        m_f->addNotes({QStringLiteral("short"), QStringLiteral("also short")});
        NoteCanvas& canvas = m_f->showCanvas();
        QVERIFY(QTest::qWaitForWindowExposed(m_f->window.get()));
        NoteCard* grown = m_f->card(0);
        NoteCard* other = m_f->card(1);
        // Equal tops mean the layout has put both cards in one row; the heights taken next are
        // good only after that.
        QTRY_COMPARE(other->y(), grown->y()); // one row
        const int cardHeight = grown->height();
        const int panelHeight = canvas.height();
        QTextEdit* field = fieldOf(grown);
        // One short line of text, yet the field has room for at least three.
        QVERIFY(field->height() >= 3 * field->fontMetrics().lineSpacing());
        QCOMPARE(grown->width(), 260);

        QTextCursor cursor = field->textCursor();
        cursor.movePosition(QTextCursor::End);
        field->setTextCursor(cursor);
        // Adds twelve lines after "short", thirteen in all, far more than the field's starting
        // height holds.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClicks(field, QStringLiteral("line"));
        }

        QTRY_VERIFY(grown->height() > cardHeight + 100);
        QTRY_VERIFY(canvas.height() > panelHeight + 100);
        // The neighbour in the same row is not stretched along with the card that grew.
        QCOMPARE(other->height(), cardHeight);
        // A maximum of 0 means there is nothing to scroll: the field has grown to show its whole
        // text.
        QCOMPARE(field->verticalScrollBar()->maximum(), 0);
        QVERIFY(field->height() >= field->document()->size().height());
    }

    void cardsWrapAtTheWidth() {
        m_f->addNotes({"1", "2", "3", "4", "5"});
        NoteCanvas& canvas = m_f->showCanvas();
        // Two cards need 2 * 260 + 8 = 528 pixels, three need 796, so the five notes fall into
        // rows of two, two and one.
        m_f->window->resize(700, 900); // room for two cards a row
        // Waits until the second card is one card width and one gap to the right of the first.
        QTRY_COMPARE(m_f->card(1)->x() - m_f->card(0)->x(), 260 + 8);
        QTRY_COMPARE(m_f->card(2)->x(), m_f->card(0)->x());
        QCOMPARE(m_f->card(2)->y(), m_f->card(0)->y() + m_f->card(0)->height() + 8);
        // The panel grows to hold its last row.
        NoteCard* last = m_f->card(4);
        // The lower edge of the fifth card, alone in the third row, in the panel's own
        // coordinates.
        QVERIFY(last->mapTo(&canvas, QPoint(0, last->height())).y() < canvas.height());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Fixture> m_f;
};

QTEST_MAIN(TstNoteCanvas)
#include "tst_note_canvas.moc"
