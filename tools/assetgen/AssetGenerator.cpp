// benchly-assetgen: draws the application's own picture and sound assets at build time, so
// that no binary asset is kept in the repository.
//
//   benchly-assetgen avatar OUT.png   the default avatar: a neutral silhouette
//   benchly-assetgen chime OUT.wav    the alert sound: a short two-tone chime, 16-bit PCM
//
// The output depends on nothing but this program: the same build gives the same bytes.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

bool writeAvatar(const char* path)
{
    constexpr int side = 192;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(0xBD, 0xBD, 0xBD)); // grey 400
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF5, 0xF5, 0xF5)); // grey 100
    // Head.
    painter.drawEllipse(QPointF(side * 0.5, side * 0.39), side * 0.19, side * 0.19);
    // Shoulders: the top of a wide rounded body, cut by the picture's bottom edge.
    QPainterPath body;
    body.addRoundedRect(QRectF(side * 0.16, side * 0.64, side * 0.68, side * 0.62), side * 0.30, side * 0.30);
    painter.drawPath(body);
    painter.end();
    return image.save(QString::fromLocal8Bit(path), "PNG");
}

void putLe(std::vector<char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

bool writeChime(const char* path)
{
    constexpr int rate = 44100;
    constexpr double length = 0.9; // seconds
    struct Note {
        double frequency;
        double start;
    };
    // A5 then E6, a fifth above: a soft "ding-dong" upwards.
    constexpr Note notes[] = { { 880.0, 0.0 }, { 1318.51, 0.16 } };
    constexpr double attack = 0.006; // seconds
    constexpr double decay = 0.22; // time constant of the fade, seconds
    constexpr double peak = 0.45; // of full scale, per note

    const int frames = int(rate * length);
    std::vector<double> samples(frames, 0.0);
    for (const Note& note : notes) {
        for (int i = int(note.start * rate); i < frames; ++i) {
            const double t = double(i) / rate - note.start;
            const double envelope = std::min(1.0, t / attack) * std::exp(-t / decay);
            const double phase = 2 * std::numbers::pi * note.frequency * t;
            // A touch of the octave above gives the tone a bell-like colour.
            samples[i] += peak * envelope * (0.85 * std::sin(phase) + 0.15 * std::sin(2 * phase));
        }
    }
    // The last 20 ms fade to silence, so the sound ends without a click.
    const int tail = rate / 50;
    for (int i = 0; i < tail; ++i)
        samples[frames - 1 - i] *= double(i) / tail;

    std::vector<char> data;
    for (double sample : samples) {
        const auto value = std::int16_t(std::lround(std::clamp(sample, -1.0, 1.0) * 32767));
        putLe(data, std::uint16_t(value), 2);
    }
    std::vector<char> out;
    const auto chunk = [&out](const char* id) { out.insert(out.end(), id, id + 4); };
    chunk("RIFF");
    putLe(out, std::uint32_t(36 + data.size()), 4);
    chunk("WAVE");
    chunk("fmt ");
    putLe(out, 16, 4); // size of the format chunk
    putLe(out, 1, 2); // PCM
    putLe(out, 1, 2); // mono
    putLe(out, rate, 4); // sample rate
    putLe(out, rate * 2, 4); // bytes per second
    putLe(out, 2, 2); // bytes per frame
    putLe(out, 16, 2); // bits per sample
    chunk("data");
    putLe(out, std::uint32_t(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());

    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::WriteOnly) && file.write(out.data(), qint64(out.size())) == qint64(out.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s avatar OUT.png | chime OUT.wav\n", argv[0]);
        return 2;
    }
    const bool ok = std::strcmp(argv[1], "avatar") == 0 ? writeAvatar(argv[2])
        : std::strcmp(argv[1], "chime") == 0            ? writeChime(argv[2])
                                                        : false;
    if (!ok)
        std::fprintf(stderr, "%s: cannot write %s %s\n", argv[0], argv[1], argv[2]);
    return ok ? 0 : 1;
}
