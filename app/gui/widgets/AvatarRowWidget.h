#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class AvatarPreviewWidget;

// The avatar row of the "Team" settings tab: the "Gravatar avatar" field with its end icon,
// the 40 × 40 round preview, and under them the reason of a failed check.
class AvatarRowWidget : public QWidget {
    Q_OBJECT
public:
    // The end icon of the field.
    enum class InputIcon {
        NoAvatar, // red empty circle
        Unchecked, // grey question mark: an input waits for a check
        Accepted, // green check: the input is the accepted avatar
    };

    explicit AvatarRowWidget(QWidget* parent = nullptr);

    // Replaces the field's text (the caret stays where it was when the text is unchanged).
    void setText(const QString& text);
    void setChecking(bool checking);
    void setInputIcon(InputIcon icon);
    void setPreviewUrl(const QString& imageUrl);
    // The reason the last check request failed; "" hides it.
    void setFailure(const QString& reason);

signals:
    void textEdited(const QString& text);

private:
    QLineEdit* m_field;
    QAction* m_state;
    AvatarPreviewWidget* m_preview;
    QLabel* m_failure;
};
