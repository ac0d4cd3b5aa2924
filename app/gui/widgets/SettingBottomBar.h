#pragma once

#include <QWidget>

class QHBoxLayout;
class QPushButton;

// The bar that ends every settings page: 700 wide and 30 high, the page's own controls on the
// left and "Back" at the right edge. "Back" closes the settings screen (pops the top page of the
// navigator that holds the bar, else of the window's navigator).
class SettingBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 700;
    static constexpr int kHeight = 30;
    // The scrolling area that the General and Team pages put above the bar.
    static constexpr int kContentWidth = 690;
#ifdef Q_OS_WIN
    static constexpr int kContentHeight = 380;
#else
    static constexpr int kContentHeight = 390;
#endif

    explicit SettingBottomBar(QWidget* parent = nullptr);

    // Adds a control after the ones added before, left of the stretch before "Back".
    void addLeft(QWidget* widget);
    QPushButton* backButton() const { return m_back; }

private:
    void back();

    QHBoxLayout* m_layout;
    QPushButton* m_back;
    int m_leftCount = 0;
};
