#pragma once

#include <QDialog>

#include <functional>

// A modal popup over the board that closes (rejected) when the user clicks outside it.
// Tests answer the next popup through setNextAnswer instead of a nested event loop.
class PopupDialog : public QDialog {
    Q_OBJECT
public:
    // Receives the next popup instead of the user; it may click the popup's buttons. The popup
    // is closed afterwards. One-shot.
    using Answer = std::function<void(PopupDialog&)>;
    static void setNextAnswer(Answer answer);
    // Whether an answer is still waiting for a popup.
    static bool hasNextAnswer();

    explicit PopupDialog(QWidget* anchor);

    // Shows the popup centred over the anchor's window and waits until it closes; answers
    // whether it was accepted.
    bool run();

protected:
    QWidget* anchor() const { return m_anchor; }

private:
    void placeOverAnchor();

    QWidget* m_anchor;
};
