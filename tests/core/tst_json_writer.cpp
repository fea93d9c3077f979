/*
 * Holds a compact JSON writer to the text that nlohmann's dump() gives for the same value. Fixed
 * rows and seeded random trees are written by both and compared as strings. Where dump() is no
 * reference, because the bytes are invalid UTF-8 or the nesting is too deep for recursion, the
 * expected text is spelled out or is the parsed input itself. A last test covers the depth count
 * that the deep rows also rely on.
 */
#include "core/storage/json_writer.h"

#include <QtTest>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace quillbox;

namespace {

// Keep this even: the mixed row repeats kDeep / 2 times a piece that opens one object and one
// array, so 50000 repeats come to 100000 levels again.
constexpr std::size_t kDeep = 100000;

std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// Random valid UTF-8 drawn from the characters that matter to escaping.
std::string randomString(std::mt19937& rng) {
    using namespace std::string_view_literals;
    // The sv suffix takes each length from the literal, so "\x00"sv is one zero byte. Built from a
    // plain pointer it would be empty and the zero would go untested.
    static constexpr std::string_view kPieces[] = {
        "a"sv,  "Z"sv,  "0"sv,  " "sv,  "/"sv,  "\""sv,           "\\"sv,   "\x7f"sv,
        "\b"sv, "\t"sv, "\n"sv, "\f"sv, "\r"sv, "\x01"sv,         "\x1f"sv, "\x00"sv,
        "ç"sv,  "ã"sv,  "✓"sv,  "😀"sv,  "—"sv,  "\xef\xbf\xbd"sv, "{"sv,    "]"sv,
        ":"sv,  ","sv};
    const std::size_t length = rng() % 12;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += kPieces[rng() % std::size(kPieces)];
    }
    return text;
}

double randomFloat(std::mt19937& rng) {
    // Seeding the second generator from rng keeps the whole document a function of its seed. Raw
    // 64-bit patterns reach extreme exponents and subnormals, which the range -1000 to 1000 hardly
    // touches.
    std::mt19937_64 bits(rng());
    for (;;) {
        double value = 0;
        if (rng() % 2 == 0) {
            const std::uint64_t raw = bits();
            std::memcpy(&value, &raw, sizeof value);
        } else {
            value = std::uniform_real_distribution<double>(-1000, 1000)(rng);
        }
        // JSON has no NaN or infinity. nlohmann writes them as null, so the parsed text would no
        // longer equal the document.
        if (std::isfinite(value)) {
            return value;
        }
    }
}

Json randomScalar(std::mt19937& rng) {
    // Cases 5 and 6 both fall to the default, so strings come up twice as often as each other
    // kind.
    switch (rng() % 7) {
    case 0:
        return nullptr;
    case 1:
        return rng() % 2 == 0;
    case 2:
        // Going through int32 makes about half the values negative: a drawn 4294967295 becomes -1.
        return static_cast<std::int64_t>(static_cast<std::int32_t>(rng()));
    case 3:
        // Stays above the int64 maximum, so these numbers fit an unsigned type alone.
        return std::numeric_limits<std::uint64_t>::max() - rng();
    case 4:
        return randomFloat(rng);
    default:
        return randomString(rng);
    }
}

void addTo(Json& parent, Json child, std::mt19937& rng, std::size_t serial) {
    if (parent.is_object()) {
        // The serial keeps keys unique, so member order is the insertion order.
        parent[randomString(rng) + std::to_string(serial)] = std::move(child);
    } else {
        parent.push_back(std::move(child));
    }
}

// A random tree of `nodes` values. Containers under construction sit on a stack and are
// moved into their parent once complete, so no pointer into the tree is ever held.
Json randomDocument(std::uint32_t seed, std::size_t nodes) {
    std::mt19937 rng(seed);
    struct Open {
        Json value;
        std::size_t room; // children still to add
    };
    std::vector<Open> open;
    // The root has room for every step. Before step i at most i places are taken, so it cannot
    // fill inside the loop and is not popped there.
    open.push_back({Json::object(), nodes});
    for (std::size_t i = 0; i < nodes; ++i) {
        // A loop, since closing one container can uncover a parent that is full too. One opened
        // with room 0 is closed here on the next step and stays empty.
        while (open.back().room == 0) {
            // Moved out first, because pop_back() destroys the element and addTo() needs the
            // parent to be the new back.
            Open done = std::move(open.back());
            open.pop_back();
            addTo(open.back().value, std::move(done.value), rng, i);
        }
        // A container takes its place in the parent when it is opened, so handing it over later
        // costs no room.
        --open.back().room;
        switch (rng() % 6) {
        case 0:
            open.push_back({Json::object(), rng() % 8});
            break;
        case 1:
            open.push_back({Json::array(), rng() % 8});
            break;
        default:
            addTo(open.back().value, randomScalar(rng), rng, i);
        }
    }
    while (open.size() > 1) {
        Open done = std::move(open.back());
        open.pop_back();
        addTo(open.back().value, std::move(done.value), rng, nodes);
    }
    // Not a plain local name, so without std::move the whole tree would be copied.
    return std::move(open.back().value);
}

} // namespace

class TstJsonWriter : public QObject {
    Q_OBJECT

private slots:
    void dumpCompact_matchesNlohmann_data();
    void dumpCompact_matchesNlohmann();
    void dumpCompact_randomDocument_matchesNlohmann();
    void dumpCompact_invalidUtf8_becomesReplacementCharacter();
    void dumpCompact_deepNesting_writesWithoutRecursion_data();
    void dumpCompact_deepNesting_writesWithoutRecursion();
    void depthOf_countsNestedContainers();
};

void TstJsonWriter::dumpCompact_matchesNlohmann_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    const auto row = [](const char* name, const char* input, const char* expected) {
        QTest::newRow(name) << QByteArray(input) << QByteArray(expected);
    };
    row("null", "null", "null");
    row("booleans", "[true,false]", "[true,false]");
    row("empty containers", R"({"a":[],"b":{},"c":[[],{}]})", R"({"a":[],"b":{},"c":[[],{}]})");
    row("whitespace dropped", " { \"a\" : [ 1 , 2 ] }\n", R"({"a":[1,2]})");
    row("member order kept", R"({"z":1,"a":2,"m":3})", R"({"z":1,"a":2,"m":3})");
    row("named escapes", R"(["\" \\ \b \t \n \f \r"])", R"(["\" \\ \b \t \n \f \r"])");
    row("control characters", R"(["\u0000\u0001\u001f\u000B"])", R"(["\u0000\u0001\u001f\u000b"])");
    row("solidus and DEL as themselves", R"(["\/ / \u007f"])", "[\"/ / \x7f\"]");
    row("non-ASCII as itself", R"(["\u00e7\u00e3o \u2713 \ud83d\ude00"])", R"(["ção ✓ 😀"])");
    row("escaped keys", R"({"a\nb":1,"ç\"":2})", R"({"a\nb":1,"ç\"":2})");
    row("integers", "[0,-1,42,-9223372036854775808,18446744073709551615]",
        "[0,-1,42,-9223372036854775808,18446744073709551615]");
    // The expected side differs where the exponent is written with a sign and two digits, as in
    // 1e+300 and 1e-07. 2.0 keeps its fraction and so reads back as a float.
    row("floats", "[0.5,1e300,-1.5,2.0,1e-7,-0.0,0.1,123456789.25,5e-324]",
        "[0.5,1e+300,-1.5,2.0,1e-07,-0.0,0.1,123456789.25,5e-324]");
    row("nested", R"({"projects":[{"id":"p","tasks":[{"children":[{"t":"x"}]}]}],"k":{"n":null}})",
        R"({"projects":[{"id":"p","tasks":[{"children":[{"t":"x"}]}]}],"k":{"n":null}})");
}

void TstJsonWriter::dumpCompact_matchesNlohmann() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const Json value = Json::parse(input.toStdString());
    const std::string written = jsonwriter::dumpCompact(value);
    QCOMPARE(written, value.dump());
    // Pins the literal text as well, so a change in dump()'s own format does not pass unseen.
    QCOMPARE(written, expected.toStdString());
}

void TstJsonWriter::dumpCompact_randomDocument_matchesNlohmann() {
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        const Json document = randomDocument(seed, 4000);
        const std::string written = jsonwriter::dumpCompact(document);
        QCOMPARE(written, document.dump());
        QCOMPARE(Json::parse(written), document);
    }
}

void TstJsonWriter::dumpCompact_invalidUtf8_becomesReplacementCharacter() {
    Json value = Json::object();
    // The literal is split because \xc3 would otherwise take the following b as another hex digit.
    // The cut-off \xc3 gives one replacement character, the encoded surrogate \xed\xa0\x80 one for
    // each of its three bytes.
    value["k\xff"] = "a\xc3"
                     "b\xed\xa0\x80";
    QCOMPARE(jsonwriter::dumpCompact(value), std::string("{\"k\uFFFD\":\"a\uFFFD"
                                                         "b\uFFFD\uFFFD\uFFFD\"}"));
}

void TstJsonWriter::dumpCompact_deepNesting_writesWithoutRecursion_data() {
    QTest::addColumn<QByteArray>("text");
    // Rows must already be in compact form, since the output is compared with this text directly.
    QTest::newRow("arrays") << QByteArray::fromStdString(repeated("[", kDeep) +
                                                         repeated("]", kDeep));
    QTest::newRow("objects") << QByteArray::fromStdString(repeated(R"({"a":)", kDeep) + "1" +
                                                          repeated("}", kDeep));
    QTest::newRow("mixed with siblings") << QByteArray::fromStdString(
        repeated(R"({"k":"\n","v":[0,)", kDeep / 2) + "null" + repeated("]}", kDeep / 2));
}

void TstJsonWriter::dumpCompact_deepNesting_writesWithoutRecursion() {
    QFETCH(QByteArray, text);
    // nlohmann's parser and destructor are iterative; only its dump() recurses.
    const Json value = Json::parse(text.toStdString());
    const std::string written = jsonwriter::dumpCompact(value);
    QCOMPARE(written.size(), static_cast<std::size_t>(text.size()));
    // QVERIFY reports just the expression on failure, not two texts of 200000 characters or more.
    QVERIFY(written == text.toStdString());
    QCOMPARE(jsonwriter::depthOf(value), kDeep);
}

// Scalars count 0 and each container adds 1, even an empty one. In the last case the path is
// array, object, object, array, array, hence 5.
void TstJsonWriter::depthOf_countsNestedContainers() {
    QCOMPARE(jsonwriter::depthOf(Json(1)), std::size_t{0});
    QCOMPARE(jsonwriter::depthOf(Json("x")), std::size_t{0});
    QCOMPARE(jsonwriter::depthOf(Json::array()), std::size_t{1});
    QCOMPARE(jsonwriter::depthOf(Json::parse(R"({"a":1})")), std::size_t{1});
    // The deepest branch counts, wherever it is among its siblings.
    QCOMPARE(jsonwriter::depthOf(Json::parse(R"([[1],{"a":{"b":[[]]}},[[2]]])")), std::size_t{5});
}

QTEST_APPLESS_MAIN(TstJsonWriter)
#include "tst_json_writer.moc"
