/*
 * Property test for the packet writer and reader, run over 400 seeds. For each seed a Generator
 * draws field definitions and row values from palettes of awkward text pieces and from wide ranges
 * of each field type. WriteDataPacket serialises them, and ReadDataPacket must return equal
 * fields, the same row count and cells that compare equal. All draws come from one seeded engine,
 * so the seed printed with a failure identifies the case that failed.
 */
#include "core/DataPacket.h"
#include "core/DataSetValues.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace {

// Pieces of names and texts: markup, line breaks, code-page letters and pairs of them that
// read as UTF-8 ("Ãœ", "Ã¤"), characters outside the code page or outside the plane, and
// letters that fold alike without lowering alike (σ, ς).
const QStringList kPieces = [] {
    QStringList pieces;
    for (const char* piece :
         {"a",  "Z", "_",  "0",  "9",    "-",  ".", " ",  "=",   "<",   ">",       "&",
          "\"", "'", "\\", "\t", "\r\n", "\n", "ä", "ß",  "¤",   "©",   "²",       "ª",
          "Š",  "Ł", "σ",  "ς",  "Σ",    "€",  "😀", "本", "_F0", "_F1", "RowState"})
        pieces.append(QString::fromUtf8(piece));
    return pieces;
}();
const QStringList kUtf8LookAlikes = {QString::fromUtf8("Ãœ"), QString::fromUtf8("Ã¤"),
                                     QString::fromUtf8("Ã©"), "x", "_"};

// The field types the generator picks from; value() has a branch for each.
const FieldType kTypes[] = {
    FieldType::String,   FieldType::SmallInt, FieldType::Integer,       FieldType::Word,
    FieldType::LargeInt, FieldType::AutoInc,  FieldType::Float,         FieldType::Currency,
    FieldType::Bcd,      FieldType::Boolean,  FieldType::Date,          FieldType::Time,
    FieldType::DateTime, FieldType::Memo,     FieldType::FormattedMemo, FieldType::Blob};

// Every draw, field layout included, goes through between() on one Mersenne Twister, so a seed
// fixes the whole case.
class Generator {
public:
    explicit Generator(unsigned seed) : m_engine(seed) {}

    // Both bounds are inclusive; a fresh distribution per call leaves the engine as the only
    // state.
    qint64 between(qint64 low, qint64 high) {
        return std::uniform_int_distribution<qint64>(low, high)(m_engine);
    }
    // True with probability 1/n; n must be at least 1.
    bool oneIn(int n) { return between(0, n - 1) == 0; }

    // Pieces of the palette, or (anyUnit) any UTF-16 units, lone surrogates and NUL included.
    QString text(const QStringList& palette, int pieces, bool anyUnit) {
        QString out;
        for (int i = 0; i < pieces; ++i) {
            // With anyUnit about a third of the pieces are single random UTF-16 units, which may
            // be lone surrogates or NUL.
            if (anyUnit && oneIn(3))
                out += QChar(char16_t(between(0, 0xFFFF)));
            else
                out += palette[between(0, palette.size() - 1)];
        }
        return out;
    }

    // Draws 1 to 6 fields whose names are 1 to 4 whole palette pieces, never with random units.
    FieldDefs fields(const QStringList& palette) {
        FieldDefs defs;
        QSet<QString> lowered;
        const int count = int(between(1, 6));
        while (defs.size() < count) {
            FieldDef def(text(palette, int(between(1, 4)), false),
                         kTypes[between(0, std::size(kTypes) - 1)]);
            // Blank names, and names equal in lower case to an earlier one, are drawn again, since
            // the data set tells names apart by lower case. The loop repeats until count distinct
            // names exist.
            if (def.name.trimmed().isEmpty() || lowered.contains(def.name.toLower()))
                continue;
            lowered.insert(def.name.toLower());
            // Only String and Bcd get a size. Bcd precision always exceeds its size: size 3 gives
            // a precision from 4 to 32.
            if (def.type == FieldType::String)
                def.size = int(between(1, 40));
            if (def.type == FieldType::Bcd) {
                def.size = int(between(0, 4));
                def.precision = int(between(def.size + 1, 32));
            }
            def.required = oneIn(4);
            defs.append(def);
        }
        return defs;
    }

    QVariant value(const FieldDef& def, const QStringList& palette, bool anyUnit) {
        // About one value in five is null, whatever the type.
        if (oneIn(5))
            return QVariant();
        switch (def.type) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::FormattedMemo:
            return QVariant(text(palette, int(between(0, 12)), anyUnit));
        case FieldType::SmallInt:
            return between(-32768, 32767);
        case FieldType::Integer:
            return between(INT32_MIN, INT32_MAX);
        case FieldType::Word:
            return between(0, 65535);
        case FieldType::LargeInt:
            return between(INT64_MIN, INT64_MAX);
        case FieldType::AutoInc:
            return between(1, INT32_MAX);
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::Bcd:
            // Half the draws reinterpret random bits with the sign bit clear, and the rest are
            // amounts of cents. NaN, infinity and magnitudes at or above the limit (1e12 for Bcd)
            // are drawn again, then the sign is chosen at random.
            for (;;) {
                // Any bit pattern, or an everyday amount with cents.
                const double v = oneIn(2) ? std::bit_cast<double>(quint64(between(0, INT64_MAX)))
                                          : double(between(-10000000, 10000000)) / 100;
                if (std::isfinite(v) && std::fabs(v) < (def.type == FieldType::Bcd ? 1e12 : 1e308))
                    return oneIn(2) ? v : -v;
            }
        case FieldType::Boolean:
            return oneIn(2);
        case FieldType::Date:
            return QDate(1, 1, 1).addDays(between(0, 3652058));
        case FieldType::Time:
            // 86399999 ms is the last millisecond of a day (24·3600·1000 − 1).
            return QTime(0, 0).addMSecs(int(between(0, 86399999)));
        case FieldType::DateTime:
            return QDateTime(
                QDate(1, 1, 1).addDays(between(0, 3652058)),
                oneIn(3) ? QTime(0, 0) : QTime(0, 0).addMSecs(int(between(0, 86399999))), Qt::UTC);
        case FieldType::Blob: {
            QByteArray bytes;
            for (qint64 n = between(0, 20); n > 0; --n)
                bytes.append(char(between(0, 255)));
            return bytes;
        }
        }
        return QVariant();
    }

private:
    std::mt19937 m_engine;
};

} // namespace

TEST(DataPacketProperty, EveryWrittenPacketReadsBackIdentically) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        Generator gen(seed);
        // Now and then only pairs that read as UTF-8, which the ASCII form has to carry.
        const QStringList& palette = gen.oneIn(3) ? kUtf8LookAlikes : kPieces;
        // Arbitrary code units are mixed in only with the full palette.
        const bool anyUnit = palette == kPieces && gen.oneIn(2);
        const FieldDefs defs = gen.fields(palette);
        const qsizetype rowCount = gen.between(0, 5);
        // Cells are stored row by row, so row i starts at i * columns.
        std::vector<QVariant> cells;
        for (qsizetype r = 0; r < rowCount; ++r) {
            for (const FieldDef& def : defs)
                cells.push_back(FieldValues::fromVariant(def, gen.value(def, palette, anyUnit)));
        }
        const size_t columns = size_t(defs.size());
        // The writer asks for each row through the callback, which returns a pointer to the first
        // cell of that row.
        const QByteArray packet = WriteDataPacket(
            defs, rowCount, [&](qsizetype i) { return &cells[size_t(i) * columns]; });

        DataPacketContent content;
        QString error;
        ASSERT_TRUE(ReadDataPacket(packet, &content, &error))
            << "seed " << seed << ": " << error.toStdString() << "\n"
            << packet.toStdString();
        // The read definitions must compare equal to the generated ones, and the row count must
        // match even when it is 0.
        ASSERT_EQ(content.fields, defs) << "seed " << seed;
        ASSERT_EQ(content.rowCount, rowCount) << "seed " << seed;
        for (size_t i = 0; i < cells.size(); ++i) {
            const FieldType type = defs[qsizetype(i % columns)].type;
            // Null must stay null before the values are compared with the type's own comparison,
            // where 0 means equal.
            ASSERT_EQ(content.cells[i].isValid(), cells[i].isValid()) << "seed " << seed;
            ASSERT_EQ(FieldValues::compare(type, content.cells[i], cells[i]), 0)
                << "seed " << seed << " cell " << i << ": "
                << content.cells[i].toString().toStdString() << " / "
                << cells[i].toString().toStdString();
        }
    }
}
