/*
 * Draws a label into an icon and hands it to the task bar. Labels from setLabel() and the button
 * notice from onTaskbarButtonCreated() both end in apply(), which does nothing until the COM
 * object, the button and the window are all there. The object owns the COM pointer and the last
 * icon, and releases both in its destructor.
 */
#include "TaskbarOverlay.h"

namespace {
// The overlay's side in pixels (the task bar scales it to its own 16 x 16 slot).
constexpr int kIconSide = 32;
constexpr COLORREF kDisc = RGB(0xF4, 0x43, 0x36); // red 500
} // namespace

TaskbarOverlay::TaskbarOverlay(HWND window)
    : m_window(window)
{
    void* taskbar = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &taskbar))) {
        m_taskbar = static_cast<ITaskbarList3*>(taskbar);
        // HrInit() must succeed before other methods of the interface are used. After a failure
        // the pointer stays null, and apply() answers false.
        if (FAILED(m_taskbar->HrInit())) {
            m_taskbar->Release();
            m_taskbar = nullptr;
        }
    }
}

TaskbarOverlay::~TaskbarOverlay()
{
    if (m_taskbar)
        m_taskbar->Release();
    if (m_icon)
        DestroyIcon(m_icon);
}

UINT TaskbarOverlay::taskbarButtonCreatedMessage()
{
    // Registered once; the system gives the same number to every caller using this string.
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void TaskbarOverlay::onTaskbarButtonCreated()
{
    m_buttonReady = true;
    apply();
}

bool TaskbarOverlay::setLabel(const std::wstring& label)
{
    if (label == m_label && m_buttonReady)
        return true;
    // Stored before apply(), so a label set too early is shown when the button appears.
    m_label = label;
    return apply();
}

bool TaskbarOverlay::apply()
{
    if (!m_taskbar || !m_buttonReady || !m_window)
        return false;
    HICON icon = m_label.empty() ? nullptr : makeIcon(m_label);
    // A null icon removes the overlay. The full label goes along as the description for
    // accessibility, even where the icon shows only part of it.
    const HRESULT result = m_taskbar->SetOverlayIcon(m_window, icon, m_label.empty() ? nullptr : m_label.c_str());
    // The task bar keeps its own copy: the previous icon can go.
    if (m_icon)
        DestroyIcon(m_icon);
    m_icon = icon;
    return SUCCEEDED(result);
}

HICON TaskbarOverlay::makeIcon(const std::wstring& label)
{
    BITMAPV5HEADER header {};
    header.bV5Size = sizeof(header);
    header.bV5Width = kIconSide;
    header.bV5Height = -kIconSide; // top-down rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    HDC screen = GetDC(nullptr);
    // This memory belongs to the bitmap and is valid until the bitmap is deleted.
    void* bits = nullptr;
    HBITMAP colour
        = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!colour || !dc) {
        if (colour)
            DeleteObject(colour);
        if (dc)
            DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ previous = SelectObject(dc, colour);

    // The disc and the text in GDI (which leaves alpha at 0), then alpha from the drawing.
    auto* pixels = static_cast<DWORD*>(bits);
    // Zero is fully transparent, and it also marks the pixels that the drawing leaves untouched.
    for (int i = 0; i < kIconSide * kIconSide; ++i)
        pixels[i] = 0;
    HBRUSH brush = CreateSolidBrush(kDisc);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, 0, 0, kIconSide + 1, kIconSide + 1);
    // A negative height asks for a character height of 22 pixels rather than a cell height.
    HFONT font = CreateFontW(-22, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xFF, 0xFF, 0xFE)); // not pure white: told apart from the disc below
    RECT box { 0, 0, kIconSide, kIconSide };
    // "120" is drawn as "12".
    const std::wstring shown = label.substr(0, 2);
    DrawTextW(dc, shown.c_str(), int(shown.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // GDI may batch its drawing; it has to be finished before the pixels are read directly.
    GdiFlush();
    for (int i = 0; i < kIconSide * kIconSide; ++i) {
        // A disc pixel 0x00F44336 becomes 0xFFF44336, while an untouched 0 keeps alpha 0.
        if (pixels[i] & 0x00FFFFFF)
            pixels[i] |= 0xFF000000; // drawn: opaque
    }
    // The old objects go back first: GDI objects must not be deleted while selected, and the
    // bitmap must be free before the icon is made from it.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteObject(brush);
    DeleteDC(dc);

    HBITMAP mask = CreateBitmap(kIconSide, kIconSide, 1, 1, nullptr);
    ICONINFO info {};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    // The icon gets copies of both bitmaps, so they are deleted whether or not this succeeds.
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}
