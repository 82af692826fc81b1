/*
 * Follows a PDF's own pointers from its tail to its page tree: "startxref" gives the position of
 * the cross-reference table, the table gives the object offsets, the trailer names the catalogue
 * and the catalogue names the pages. Scanner is the forward cursor used for each of these reads,
 * also inside ObjectAt and Reference. The in-use entries are gathered before any object is looked
 * at, because the catalogue and the page tree are both found through that list. The first check
 * that does not hold ends the walk with its reason in `error`.
 */
#include "pdf_check.h"

#include <QFile>

#include <optional>
#include <vector>

namespace {

constexpr qsizetype kTailBytes = 1024;  // "startxref" and "%%EOF" stand in the last bytes
constexpr qsizetype kEntryBytes = 20;   // one cross-reference entry, line end included
constexpr int kMaxObjects = 1'000'000;

bool IsSpace(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0';
}

class Scanner {
  public:
    Scanner(const QByteArray& bytes, qsizetype at) : b_(bytes), at_(at) {}
    qsizetype at() const { return at_; }
    void Seek(qsizetype at) { at_ = at; }
    void SkipSpace() {
        while (at_ < b_.size() && IsSpace(b_[at_])) {
            ++at_;
        }
    }
    // Moves past the word only on a match, though leading space is consumed either way. It
    // compares a prefix and does not ask what follows.
    bool Word(const char* word) {
        SkipSpace();
        const QByteArray w(word);
        if (b_.mid(at_, w.size()) != w) {
            return false;
        }
        at_ += w.size();
        return true;
    }
    // Reads unsigned digits only; on nullopt the position stays at the first character after the
    // space.
    std::optional<qint64> Number() {
        SkipSpace();
        qsizetype end = at_;
        while (end < b_.size() && b_[end] >= '0' && b_[end] <= '9') {
            ++end;
        }
        // Twelve digits stay far below the qint64 limit, so neither the conversion nor a later sum
        // of two such numbers can overflow.
        if (end == at_ || end - at_ > 12) {
            return std::nullopt;
        }
        const qint64 n = b_.mid(at_, end - at_).toLongLong();
        at_ = end;
        return n;
    }

  private:
    // Held by reference: the bytes must outlive the scanner.
    const QByteArray& b_;
    qsizetype at_;
};

struct Entry {
    qint64 object = 0;
    qint64 offset = 0;
};

// The object's body from "N G obj" to "endobj"; empty when it is not at `offset`.
QByteArray ObjectAt(const QByteArray& bytes, qint64 object, qint64 offset) {
    Scanner s(bytes, static_cast<qsizetype>(offset));
    const auto n = s.Number();
    const auto g = s.Number();
    // The generation number must be there, but its value is not compared. The null array returned
    // here is what CheckPdf tests with isNull().
    if (!n || *n != object || !g || !s.Word("obj")) {
        return {};
    }
    const qsizetype end = bytes.indexOf("endobj", s.at());
    return end < 0 ? QByteArray() : bytes.mid(s.at(), end - s.at());
}

// "/Key N 0 R" in a dictionary's text.
std::optional<qint64> Reference(const QByteArray& dict, const char* key) {
    const qsizetype at = dict.indexOf(key);
    if (at < 0) {
        return std::nullopt;
    }
    // For "/Root 12 0 R" the scan starts after the key, reads 12 and 0, needs the R and returns
    // 12.
    Scanner s(dict, at + qstrlen(key));
    const auto n = s.Number();
    const auto g = s.Number();
    if (!n || !g || !s.Word("R")) {
        return std::nullopt;
    }
    return n;
}

bool Fail(QString* error, const QString& why) {
    *error = why;
    return false;
}

}  // namespace

bool CheckPdf(const QByteArray& bytes, QString* error) {
    if (!bytes.startsWith("%PDF-1.")) {
        return Fail(error, QStringLiteral("no PDF header"));
    }
    const QByteArray tail = bytes.right(kTailBytes);
    if (!tail.contains("%%EOF")) {
        return Fail(error, QStringLiteral("no end marker: the file is cut short"));
    }
    // The last occurrence counts, since a PDF that was updated by appending holds earlier ones
    // too.
    const qsizetype startxref = bytes.lastIndexOf("startxref");
    if (startxref < 0) {
        return Fail(error, QStringLiteral("no startxref"));
    }
    Scanner s(bytes, startxref + qstrlen("startxref"));
    const auto xrefAt = s.Number();
    // The table has to stand before the "startxref" that names it, and offset 0 is taken by the
    // header.
    if (!xrefAt || *xrefAt <= 0 || *xrefAt >= startxref) {
        return Fail(error, QStringLiteral("startxref points outside the file"));
    }
    Scanner x(bytes, static_cast<qsizetype>(*xrefAt));
    if (!x.Word("xref")) {
        return Fail(error, QStringLiteral("no cross-reference table where startxref points"));
    }
    std::vector<Entry> inUse;
    // Each section starts with two numbers, the first object and the entry count: "0 6" announces
    // objects 0 to 5. At "trailer" no number is found, which ends the loop; seeking back undoes
    // whatever was consumed in the attempt.
    while (true) {
        const qsizetype before = x.at();
        const auto first = x.Number();
        const auto count = x.Number();
        if (!first || !count) {
            x.Seek(before);
            break;
        }
        // Also bounds the work and the arithmetic below: at most 1,000,000 entries of 20 bytes
        // each.
        if (*first + *count > kMaxObjects) {
            return Fail(error, QStringLiteral("cross-reference table too large"));
        }
        x.SkipSpace();
        for (qint64 i = 0; i < *count; ++i) {
            // Entries are addressed by their fixed size, not scanned: ten digits of offset, a
            // space at 10, five digits of generation, a space at 16 and the letter at 17.
            const qsizetype at = x.at() + static_cast<qsizetype>(i) * kEntryBytes;
            const QByteArray line = bytes.mid(at, kEntryBytes);
            if (line.size() != kEntryBytes || line[10] != ' ' || line[16] != ' ' ||
                (line[17] != 'n' && line[17] != 'f')) {
                return Fail(
                    error, QStringLiteral("cross-reference entry %1 is malformed").arg(*first + i));
            }
            bool ok = false;
            const qint64 offset = line.left(10).toLongLong(&ok);
            if (!ok) {
                return Fail(
                    error, QStringLiteral("cross-reference entry %1 is malformed").arg(*first + i));
            }
            // Free entries ('f') point to no object, so there is nothing to look up for them.
            if (line[17] == 'n') {
                inUse.push_back({*first + i, offset});
            }
        }
        x.Seek(x.at() + static_cast<qsizetype>(*count) * kEntryBytes);
    }
    if (!x.Word("trailer")) {
        return Fail(error, QStringLiteral("no trailer after the cross-reference table"));
    }
    const QByteArray trailer = bytes.mid(x.at(), startxref - x.at());
    std::optional<qint64> rootOffset;
    const auto root = Reference(trailer, "/Root");
    // One pass verifies every listed object and picks up the catalogue's offset on the way. A
    // /Root that is missing or not in use leaves `rootOffset` empty.
    for (const Entry& e : inUse) {
        if (e.offset <= 0 || e.offset >= *xrefAt) {
            return Fail(error, QStringLiteral("object %1 lies outside the file").arg(e.object));
        }
        if (ObjectAt(bytes, e.object, e.offset).isNull()) {
            return Fail(error, QStringLiteral("object %1 is not at its offset").arg(e.object));
        }
        if (root && e.object == *root) {
            rootOffset = e.offset;
        }
    }
    if (!rootOffset) {
        return Fail(error, QStringLiteral("the trailer names no catalogue"));
    }
    // `rootOffset` is set only when `root` has a value, so both can be dereferenced here.
    const QByteArray catalogue = ObjectAt(bytes, *root, *rootOffset);
    const auto pages = Reference(catalogue, "/Pages");
    if (!catalogue.contains("/Catalog") || !pages) {
        return Fail(error, QStringLiteral("the catalogue names no pages"));
    }
    for (const Entry& e : inUse) {
        if (e.object == *pages) {
            const QByteArray tree = ObjectAt(bytes, e.object, e.offset);
            // Without "/Count" the start position means nothing; the contains() test below then
            // keeps the scanner from being read.
            Scanner c(tree, tree.indexOf("/Count") + qstrlen("/Count"));
            const auto n = tree.contains("/Count") ? c.Number() : std::nullopt;
            if (!n || *n < 1) {
                return Fail(error, QStringLiteral("the document has no page"));
            }
            return true;
        }
    }
    return Fail(error, QStringLiteral("the page tree is missing"));
}

bool CheckPdfFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QString why;
    if (!CheckPdf(file.readAll(), &why)) {
        *error = QStringLiteral("%1 is not a whole PDF: %2").arg(path, why);
        return false;
    }
    return true;
}
