#include "gui/theme/DarkTheme.h"

#include "gui/theme/ToolTipDelayStyle.h"

#include <EmbeddedFonts.h>

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPalette>
#include <QResource>
#include <QStyleFactory>

namespace {

bool g_fontsLoaded = false;

// Registers a font of the resources, from the file DarkTheme::fontFile chooses. A resource is
// stored uncompressed and the font database points at its bytes: reading it as a file would
// keep a heap copy for the process's lifetime (and FreeType a second one for each face it opens).
bool addEmbeddedFont(const EmbeddedFont& font)
{
    const QString resourcePath = QString::fromLatin1(font.resource);
    const QString file = DarkTheme::fontFile(resourcePath, QString::fromLocal8Bit(font.source), font.size);
    const QResource resource(file);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return QFontDatabase::addApplicationFont(file) >= 0;
    const auto* bytes = reinterpret_cast<const char*>(resource.data());
    return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(bytes, qsizetype(resource.size()))) >= 0;
}

void loadFonts()
{
    if (g_fontsLoaded)
        return;
    // The system's fonts first: a font registered after them takes the place of a system font of
    // the same family and style, registered before them it gives way to it. The board draws with
    // its own fonts then, and not with, say, the installed Material Icons' WOFF2 file, which
    // FreeType would unpack onto the heap.
    QFontDatabase::families();
    bool all = true;
    for (const EmbeddedFont& font : kEmbeddedFonts)
        all = addEmbeddedFont(font) && all;
    g_fontsLoaded = all;
}

QPalette darkPalette()
{
    const QColor background(0x30, 0x30, 0x30); // grey 850
    const QColor surface(0x42, 0x42, 0x42); // grey 800
    const QColor text(0xFF, 0xFF, 0xFF);
    const QColor disabled(0xFF, 0xFF, 0xFF, 0x62);
    const QColor accent(0x64, 0xFF, 0xDA); // teal accent 200
    const QColor primary(0x21, 0x21, 0x21); // grey 900

    QPalette palette;
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, background);
    palette.setColor(QPalette::ToolTipBase, QColor(0x61, 0x61, 0x61));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, primary);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xFF, 0x52, 0x52));
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

} // namespace

void DarkTheme::apply(QApplication& application)
{
    loadFonts();
    // Tooltips everywhere appear after 500 ms.
    application.setStyle(new ToolTipDelayStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    application.setPalette(darkPalette());
    QFont font(QString::fromLatin1(fontFamily));
    font.setPointSizeF(10);
    application.setFont(font);
    application.setStyleSheet(styleSheet());
}

bool DarkTheme::fontsLoaded() { return g_fontsLoaded; }

QString DarkTheme::fontFile(const QString& resourcePath, const QString& sourceFile, qint64 sourceSize)
{
    const QFileInfo source(sourceFile);
    if (!sourceFile.isEmpty() && source.isFile() && source.size() == sourceSize)
        return source.filePath();
    return resourcePath;
}

QString DarkTheme::styleSheet()
{
    return QStringLiteral(R"(
QToolTip { color: #ffffff; background-color: #616161; border: none; padding: 4px; }
QPushButton { background-color: #212121; color: #ffffff; border: none; border-radius: 4px; padding: 6px 12px; }
QPushButton:hover { background-color: #2c2c2c; }
QPushButton:disabled { color: rgba(255, 255, 255, 98); }
QLineEdit { background-color: #424242; color: #ffffff; border: none; border-bottom: 1px solid #9e9e9e; padding: 4px; }
QLineEdit:focus { border-bottom: 2px solid #64ffda; }
QTabBar::tab { background: transparent; color: rgba(255, 255, 255, 179); padding: 8px 16px; }
QTabBar::tab:selected { color: #64ffda; border-bottom: 2px solid #64ffda; }
QProgressBar { background-color: #424242; border: none; height: 4px; }
QProgressBar::chunk { background-color: #64ffda; }
QLabel[iconFont="true"] { font-family: "Material Icons"; }
)");
}
