/*
 * Walks JSON text once, byte by byte, with a stack of the objects and arrays that are open, and
 * stops at the first key an object holds twice. FindRepeatedKey runs a Scanner over the text; its
 * Run loop drives the position, the line count and the stack, which the helpers share. Keys are
 * compared after their escapes are decoded, so two spellings of one key count as a repeat. Whether
 * the text is valid JSON is not decided here: damage ends the scan without a result or is passed
 * over.
 */
#include "json_repeated_keys.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace {

struct Container {
    bool object = false;
    QSet<QString> keys;  // objects: the keys seen so far
    QString key;         // objects: the key of the value being read
    int index = -1;      // arrays: the element being read
    // Set by '{' and by each ',' in an object, cleared once the key is read, so that a string is
    // known to be a key or a value.
    bool expectKey = true;
};

// Gives -1 for anything but a hex digit, on which ReadString gives up.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

class Scanner {
  public:
    explicit Scanner(const QByteArray& json) : json_(json) {}

    // Every branch must move at_ forward, itself or through ReadString, or the loop would not end.
    std::optional<RepeatedKey> Run() {
        while (at_ < json_.size()) {
            const char c = json_[at_];
            switch (c) {
                case '\n':
                    ++line_;
                    ++at_;
                    break;
                case '{':
                case '[':
                    // Before the push, so that the new container counts as an element of the array
                    // around it and not of itself.
                    BeginValue();
                    stack_.push_back(Container{c == '{', {}, {}, -1, true});
                    ++at_;
                    break;
                case '}':
                case ']':
                    // The kind of bracket is not compared with the one that opened; a mismatch is
                    // left to the parser.
                    if (stack_.empty()) {
                        return std::nullopt;
                    }
                    stack_.pop_back();
                    ++at_;
                    break;
                case ',':
                    if (!stack_.empty() && stack_.back().object) {
                        stack_.back().expectKey = true;
                    }
                    ++at_;
                    break;
                case '"': {
                    // Taken before the string is read, as a raw line break inside it moves line_
                    // on.
                    const int line = line_;
                    std::optional<QString> text = ReadString();
                    if (!text) {
                        return std::nullopt;
                    }
                    if (!stack_.empty() && stack_.back().object && stack_.back().expectKey) {
                        Container& o = stack_.back();
                        o.expectKey = false;
                        if (o.keys.contains(*text)) {
                            return RepeatedKey{*text, Place(), line};
                        }
                        o.keys.insert(*text);
                        // Kept after the key is read, for Place to name this object's value when a
                        // repeat turns up deeper inside it.
                        o.key = *text;
                    } else {
                        BeginValue();
                    }
                    break;
                }
                default:
                    // Numbers, literals, white space and ':' need no attention.
                    if (c != ' ' && c != '\t' && c != '\r' && c != ':') {
                        BeginValue();
                        // Delimiters never reach this branch as the first character, so at least
                        // one byte is passed.
                        while (at_ < json_.size() && !IsDelimiter(json_[at_])) {
                            ++at_;
                        }
                    } else {
                        ++at_;
                    }
                    break;
            }
        }
        return std::nullopt;
    }

  private:
    static bool IsDelimiter(char c) {
        return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\r' ||
               c == '\n' || c == ':' || c == '"' || c == '{' || c == '[';
    }

    // A value starts in the innermost container: an array moves to its next element.
    void BeginValue() {
        // The index starts at -1, so the first element becomes 0. In an object the key tells where
        // a value sits, and at the top level nothing is counted.
        if (!stack_.empty() && !stack_.back().object) {
            ++stack_.back().index;
        }
    }

    // The string at at_ (on its opening quote), decoded; nothing when it does not end.
    std::optional<QString> ReadString() {
        ++at_;
        QString text;
        // Start of the plain bytes not yet added to text. They are decoded as one run, so a
        // multi-byte UTF-8 character is not cut apart.
        qsizetype runStart = at_;
        while (at_ < json_.size()) {
            const char c = json_[at_];
            if (c == '"') {
                text += QString::fromUtf8(json_.constData() + runStart, at_ - runStart);
                ++at_;
                return text;
            }
            if (c == '\n') {
                ++line_;
            }
            if (c != '\\') {
                ++at_;
                continue;
            }
            text += QString::fromUtf8(json_.constData() + runStart, at_ - runStart);
            if (at_ + 1 >= json_.size()) {
                return std::nullopt;
            }
            const char e = json_[at_ + 1];
            at_ += 2;
            switch (e) {
                case 'b':
                    text += QChar(0x08);
                    break;
                case 'f':
                    text += QChar(0x0C);
                    break;
                case 'n':
                    text += QChar(0x0A);
                    break;
                case 'r':
                    text += QChar(0x0D);
                    break;
                case 't':
                    text += QChar(0x09);
                    break;
                case 'u': {
                    int unit = 0;
                    for (int k = 0; k < 4; ++k) {
                        // The bound is tested before the byte is read, so an escape cut off by the
                        // end of the text gives -1. For 0041 the unit grows 0, 0, 4, 65, which is
                        // 'A'.
                        const int h = at_ + k < json_.size() ? HexValue(json_[at_ + k]) : -1;
                        if (h < 0) {
                            return std::nullopt;
                        }
                        unit = unit * 16 + h;
                    }
                    at_ += 4;
                    // UTF-16 units: a surrogate pair joins up in the QString.
                    text += QChar(static_cast<char16_t>(unit));
                    break;
                }
                default:  // '"', '\\', '/' and anything the parser will refuse
                    text += QLatin1Char(e);
                    break;
            }
            runStart = at_;
        }
        return std::nullopt;
    }

    // Where the innermost object sits: the keys and indexes of the containers around it.
    QString Place() const {
        QString place;
        // The innermost object is left out, as its own repeated key is reported separately. With
        // {"profiles":[{"a":1,"a":2}]} the stack holds object, array, object, and the first two
        // give "profiles" and "[0]", so "profiles[0]".
        for (size_t i = 0; i + 1 < stack_.size(); ++i) {
            const Container& c = stack_[i];
            if (c.object) {
                if (!place.isEmpty()) {
                    place += QLatin1Char('.');
                }
                place += c.key;
            } else {
                place += QStringLiteral("[%1]").arg(c.index);
            }
        }
        return place.isEmpty() ? QStringLiteral("the top level") : place;
    }

    // A reference: the bytes must outlive the Scanner.
    const QByteArray& json_;
    qsizetype at_ = 0;
    int line_ = 1;
    std::vector<Container> stack_;
};

}  // namespace

std::optional<RepeatedKey> FindRepeatedKey(const QByteArray& json) {
    return Scanner(json).Run();
}
