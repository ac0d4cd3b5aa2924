#pragma once

#include <QWidget>

class QAction;
class QLineEdit;
class QToolButton;

// The profile row of the "Team" settings tab: "My name", the user's hash id (masked until the
// eye is pressed, copied only by its copy button), the eye and the change-user button.
class ProfileRowWidget : public QWidget {
    Q_OBJECT
public:
    explicit ProfileRowWidget(QWidget* parent = nullptr);

    void setName(const QString& name);
    void setHashId(const QString& hashId);
    void setHashShown(bool shown);

signals:
    void nameEdited(const QString& name);
    void eyePressed();
    void changeUserPressed();

private:
    void refreshNameIcon();

    QLineEdit* m_name;
    QAction* m_nameState;
    QLineEdit* m_hash;
    QToolButton* m_eye;
    QString m_hashId;
};
