// The text rules shared by the line protocol and settings files: UTF-8
// characters, decimal numbers as typed and in any form a board writes,
// foreign text made safe to show.

#include "register/text.h"

#include <QTest>

namespace {

// Converting by length keeps embedded zero bytes, so the one-byte NUL row reaches the functions as
// one byte and not as an empty string.
std::string bytesOf(const QByteArray &bytes)
{
    return bytes.toStdString();
}

}  // namespace

// Qt Test pairs each slot with the slot of the same name plus _data and runs it once per row.
// QFETCH finds a column by name and needs the type given to addColumn, so the two slots of a pair
// must change together.
class TextTest : public QObject
{
    Q_OBJECT

private slots:
    void utf8Characters_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("length");   // of the character at the start, 0 when it is none
        QTest::newRow("ASCII") << QByteArray("A") << 1;
        // The size is given because the constructor would otherwise stop at the zero byte and
        // yield an empty array.
        QTest::newRow("NUL") << QByteArray("\0", 1) << 1;
        QTest::newRow("lowest of two bytes") << QByteArray("\xC2\x80") << 2;
        // These bits would decode to U+007F, which fits in one byte; a longer form than needed is
        // refused. Likewise E0 9F BF would be U+07FF and F0 8F BF BF would be U+FFFF.
        QTest::newRow("overlong of two bytes") << QByteArray("\xC1\xBF") << 0;
        QTest::newRow("lowest of three bytes") << QByteArray("\xE0\xA0\x80") << 3;
        QTest::newRow("overlong of three bytes") << QByteArray("\xE0\x9F\xBF") << 0;
        QTest::newRow("last before the surrogates") << QByteArray("\xED\x9F\xBF") << 3;
        // Decodes to U+D800, the first surrogate, one past the U+D7FF of the row above.
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << 0;
        QTest::newRow("lowest of four bytes") << QByteArray("\xF0\x90\x80\x80") << 4;
        QTest::newRow("overlong of four bytes") << QByteArray("\xF0\x8F\xBF\xBF") << 0;
        QTest::newRow("highest code point") << QByteArray("\xF4\x8F\xBF\xBF") << 4;
        // Decodes to U+110000, one past the last code point, U+10FFFF.
        QTest::newRow("above the highest") << QByteArray("\xF4\x90\x80\x80") << 0;
        QTest::newRow("no lead byte above F4") << QByteArray("\xF5\x80\x80\x80") << 0;
        QTest::newRow("continuation byte alone") << QByteArray("\x80") << 0;
        QTest::newRow("cut short") << QByteArray("\xE2\x82") << 0;
        QTest::newRow("continuation missing") << QByteArray("\xE2\x82\x41") << 0;
    }

    void utf8Characters()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, length);
        QCOMPARE(int(utf8CharLength(bytesOf(bytes))), length);
        // A row holds at most one character, so its text is valid exactly when that character
        // fills it: 2 == 2 for C2 80, but 0 != 2 for the cut E2 82. A row with two characters
        // would break this comparison.
        QCOMPARE(isValidUtf8(bytesOf(bytes)), length == bytes.size());
        // The prefix moves the character to offset 3, so the check has to step past the first
        // characters to reach it.
        QCOMPARE(isValidUtf8(bytesOf("ok " + bytes)), length == bytes.size());
    }

    void decimalTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("value");
        QTest::newRow("point") << "0.075" << "." << int(DecimalText::Number) << 0.075;
        QTest::newRow("comma") << "0,075" << "," << int(DecimalText::Number) << 0.075;
        QTest::newRow("signs") << "+.5" << "." << int(DecimalText::Number) << 0.5;
        QTest::newRow("negative") << "-1" << "." << int(DecimalText::Number) << -1.0;
        QTest::newRow("a separator of two bytes") << "0\u066B25" << "\u066B" << int(DecimalText::Number) << 0.25;
        QTest::newRow("nothing yet") << "" << "." << int(DecimalText::Incomplete) << 0.0;
        QTest::newRow("a sign alone") << "-" << "." << int(DecimalText::Incomplete) << 0.0;
        QTest::newRow("the other separator") << "0,075" << "." << int(DecimalText::Invalid) << 0.0;
        QTest::newRow("two separators") << "0.0.1" << "." << int(DecimalText::Invalid) << 0.0;
        QTest::newRow("exponent") << "1e3" << "." << int(DecimalText::Invalid) << 0.0;
        QTest::newRow("blank") << " 1" << "." << int(DecimalText::Invalid) << 0.0;
    }

    void decimalTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(int, kind);
        QFETCH(double, value);
        double read = 0;
        QCOMPARE(int(readDecimalText(text.toStdString(), separator.toStdString(), &read)), kind);
        // Rows of the other kinds carry 0.0 only to fill the column; it is not compared.
        if (kind == int(DecimalText::Number))
            QCOMPARE(read, value);
    }

    // Any decimal form a board or a person writes, and nothing else.
    void numberTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        QTest::newRow("point") << "0.15" << "." << true << 0.15;
        QTest::newRow("comma") << "0,15" << "," << true << 0.15;
        QTest::newRow("an exponent") << "1e-1" << "." << true << 0.1;
        QTest::newRow("signs and a capital E") << "+1.5E+2" << "." << true << 150.0;
        QTest::newRow("negative") << "-2,5e1" << "," << true << -25.0;
        QTest::newRow("a point first") << ".15" << "." << true << 0.15;
        QTest::newRow("a point last") << "15." << "." << true << 15.0;
        QTest::newRow("a point last, then an exponent") << "15.e-2" << "." << true << 0.15;
        QTest::newRow("1e308, a double") << "1e308" << "." << true << 1e308;
        // Too small is still a number and rounds to zero, while too large, as in 1e309, is
        // refused.
        QTest::newRow("below a double's least: the nearest") << "1e-400" << "." << true << 0.0;
        // The 1 stands at the 400th decimal place, so this is 1e-400 again, written without an
        // exponent.
        QTest::newRow("400 digits after the point") << "0." + QString(399, u'0') + "1" << "." << true << 0.0;
        QTest::newRow("a separator of two bytes") << "0\u066B25" << "\u066B" << true << 0.25;
        QTest::newRow("beyond a double") << "1e309" << "." << false << 0.0;
        QTest::newRow("400 digits") << QString(400, u'9') << "." << false << 0.0;
        QTest::newRow("inf") << "inf" << "." << false << 0.0;
        QTest::newRow("nan") << "nan" << "." << false << 0.0;
        QTest::newRow("a point alone") << "." << "." << false << 0.0;
        QTest::newRow("an exponent alone") << "e5" << "." << false << 0.0;
        QTest::newRow("an exponent of no digits") << "1e" << "." << false << 0.0;
        QTest::newRow("an exponent of a sign alone") << "1e+" << "." << false << 0.0;
        QTest::newRow("a fraction in the exponent") << "1e1.5" << "." << false << 0.0;
        QTest::newRow("the other separator") << "0,15" << "." << false << 0.0;
        QTest::newRow("two separators") << "0.1.5" << "." << false << 0.0;
        // C's strtod would read this as 8, and would take inf, nan and a leading blank too; the
        // rules here are narrower.
        QTest::newRow("hexadecimal") << "0x1p3" << "." << false << 0.0;
        QTest::newRow("a blank") << " 1" << "." << false << 0.0;
        QTest::newRow("two signs") << "--1" << "." << false << 0.0;
        QTest::newRow("nothing") << "" << "." << false << 0.0;
    }

    void numberTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(bool, number);
        QFETCH(double, value);
        const std::optional<double> read = readNumberText(text.toStdString(), separator.toStdString());
        // The optional keeps a refusal apart from a zero: 1e-400 gives a value of 0.0, "inf" gives
        // none.
        QCOMPARE(bool(read), number);
        // QCOMPARE allows doubles a small relative difference, which shrinks to nothing at zero,
        // so the rows expecting 0.0 need exactly zero.
        if (read)
            QCOMPARE(*read, value);
    }

    void shownTexts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("most");
        QTest::addColumn<QString>("shown");
        // A most of 0 means no limit: all seven characters come through.
        QTest::newRow("plain") << QByteArray("Achse \xC3\xA4") << 0 << QString("Achse \u00e4");
        QTest::newRow("escape sequence and bell") << QByteArray("\x1B[2J\a") << 0 << QString("\\x1B[2J\\x07");
        // C2 9B is well-formed UTF-8 for U+009B, yet it is escaped, byte by byte, because it is a
        // control character.
        QTest::newRow("C1 control and DEL") << QByteArray("\xC2\x9B\x7F") << 0 << QString("\\xC2\\x9B\\x7F");
        // FF can't start a character and C3 lacks its continuation byte, so each is escaped on its
        // own.
        QTest::newRow("not UTF-8") << QByteArray("\xFF\xC3") << 0 << QString("\\xFF\\xC3");
        // Each end of each range of the text-direction controls; the
        // characters beside them stand.
        QTest::newRow("direction controls")
            << QByteArray("\xD8\x9C \xE2\x80\x8E \xE2\x80\x8F \xE2\x80\xAA \xE2\x80\xAE \xE2\x81\xA6 \xE2\x81\xA9") << 0
            << QString("\\xD8\\x9C \\xE2\\x80\\x8E \\xE2\\x80\\x8F \\xE2\\x80\\xAA \\xE2\\x80\\xAE \\xE2\\x81\\xA6 "
                       "\\xE2\\x81\\xA9");
        // U+061B comes just before U+061C; the other pairs enclose U+200E to U+200F, U+202A to
        // U+202E and U+2066 to U+2069. A range widened by one at either end would escape one of
        // them.
        QTest::newRow("beside the direction controls")
            << QByteArray("\xD8\x9B\xE2\x80\x8D\xE2\x80\x90\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA") << 0
            << QString("\u061B\u200D\u2010\u2029\u202F\u2065\u206A");
        // The ellipsis comes on top of the limit: three characters kept, four shown.
        QTest::newRow("cut") << QByteArray("abcdef") << 3 << QString("abc\u2026");
        // Six bytes but three characters; a limit counted in bytes would keep only the first.
        QTest::newRow("cut counts characters") << QByteArray("\xC3\xA4\xC3\xA4\xC3\xA4") << 2
                                               << QString("\u00e4\u00e4\u2026");
        QTest::newRow("as long as the most") << QByteArray("abc") << 3 << QString("abc");
    }

    void shownTexts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, most);
        QFETCH(QString, shown);
        const std::string text = shownText(bytesOf(bytes), size_t(most));
        // fromStdString reads UTF-8 and puts a replacement character for malformed bytes, so
        // output cut inside a character would not match.
        QCOMPARE(QString::fromStdString(text), shown);
        // This holds only while a backslash is left alone: escaping it would turn \x1B into
        // something longer on the second pass. The call gives no limit, so the default must not
        // shorten these texts either.
        QCOMPARE(shownText(text), text);   // shown twice, the same
    }
};

// The tests need no application object, so this main creates none. The moc include after it is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TextTest)
#include "test_text.moc"
