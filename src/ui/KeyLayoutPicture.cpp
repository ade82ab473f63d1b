#include "ui/KeyLayoutPicture.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>

#include <optional>
#include <string_view>

namespace qw {

namespace {

// Rows of a US keyboard, counted from the digit row (0) down to the Z row (3).
struct KeyCap {
    int row;
    char text;
};

std::optional<KeyCap> keyCap(int vk)
{
    if (vk >= '0' && vk <= '9') {
        return KeyCap{0, static_cast<char>(vk)};
    }
    switch (vk) {
    case 192: return KeyCap{0, '`'};
    case 189: return KeyCap{0, '-'};
    case 187: return KeyCap{0, '='};
    case 219: return KeyCap{1, '['};
    case 221: return KeyCap{1, ']'};
    case 220: return KeyCap{1, '\\'};
    case 186: return KeyCap{2, ';'};
    case 222: return KeyCap{2, '\''};
    case 188: return KeyCap{3, ','};
    case 190: return KeyCap{3, '.'};
    case 191: return KeyCap{3, '/'};
    default: break;
    }
    if (vk >= 'A' && vk <= 'Z') {
        static constexpr std::string_view kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
        for (int r = 0; r < 3; ++r) {
            if (kRows[r].find(static_cast<char>(vk)) != std::string_view::npos) {
                return KeyCap{r + 1, static_cast<char>(vk - 'A' + 'a')};
            }
        }
    }
    return std::nullopt; // Shift, Backspace and every other key without a character
}

bool isBlack(int note)
{
    switch (note % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10: return true;
    default: return false;
    }
}

std::string labelFor(const std::array<int16_t, 256>& keyMap, int note)
{
    // The lower rows play the octave below middle C, the upper rows the notes from it on;
    // where both reach (60..65) the upper rows' key is the main one.
    const bool upper = note >= 60;
    std::optional<char> preferred;
    std::optional<char> other;
    for (int vk = 0; vk < 256; ++vk) {
        if (keyMap[vk] != note) {
            continue;
        }
        const auto cap = keyCap(vk);
        if (!cap) {
            continue;
        }
        const bool inUpperRows = cap->row <= 1;
        auto& slot = inUpperRows == upper ? preferred : other;
        if (!slot) {
            slot = cap->text;
        }
    }
    if (preferred) {
        return std::string(1, *preferred);
    }
    return other ? std::string(1, *other) : std::string();
}

// Drawing geometry: 20 white keys of 18 pixels, 1 pixel of black between them.
constexpr int kLeft = 2;
constexpr int kWhitePitch = 18;
constexpr int kKeysTop = 12;
constexpr int kWhiteHeight = 44;
constexpr int kBlackWidth = 11;
constexpr int kBlackHeight = 26;

QFont pixelFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

std::vector<LayoutKey> layoutKeys(const std::array<int16_t, 256>& keyMap)
{
    std::vector<LayoutKey> keys;
    int whiteIndex = 0;
    for (int note = kLayoutLowNote; note <= kLayoutHighNote; ++note) {
        LayoutKey k{static_cast<int16_t>(note), isBlack(note), labelFor(keyMap, note), {}, {}};
        if (k.black) {
            // Centred over the gap in front of the next white key.
            const int gap = kLeft + kWhitePitch * whiteIndex - 1;
            k.key = QRect(gap - kBlackWidth / 2, kKeysTop, kBlackWidth, kBlackHeight);
            k.labelBox = QRect(k.key.left(), kKeysTop + kBlackHeight - 14, kBlackWidth, 13);
        } else {
            const int x = kLeft + kWhitePitch * whiteIndex;
            k.key = QRect(x, kKeysTop, kWhitePitch - 1, kWhiteHeight);
            k.labelBox =
                QRect(x, kKeysTop + kWhiteHeight + 1, kWhitePitch - 1, kLayoutHeight - kKeysTop - kWhiteHeight - 1);
            ++whiteIndex;
        }
        keys.push_back(std::move(k));
    }
    return keys;
}

QImage keyLayoutPicture(const std::array<int16_t, 256>& keyMap)
{
    QImage image(kLayoutWidth, kLayoutHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);

    p.setPen(Qt::white);
    p.setFont(pixelFont(9, false));
    p.drawText(QRect(0, 0, kLayoutWidth - kLeft, kKeysTop - 1), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("qwertone"));

    const auto keys = layoutKeys(keyMap);
    for (const auto& k : keys) {
        if (!k.black) {
            p.fillRect(k.key, Qt::white);
        }
    }
    // Black keys go over the white ones; their labels are red on black like the others.
    for (const auto& k : keys) {
        if (k.black) {
            p.fillRect(k.key, Qt::black);
        }
    }
    p.setPen(Qt::red);
    for (const auto& k : keys) {
        if (k.label.empty()) {
            continue;
        }
        p.setFont(pixelFont(k.black ? 10 : 11, true));
        p.drawText(k.labelBox, Qt::AlignCenter, QString::fromStdString(k.label));
    }
    return image;
}

} // namespace qw
