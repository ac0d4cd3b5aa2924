#include "QtAlertBox.h"

#include <QMessageBox>

#include <memory>

void QtAlertBox::show(const QString& title, const QString& text, std::function<void()> closed)
{
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("alertBox"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // finished() comes for OK, Escape and the window's close button alike; the box is then
    // deleted. The handler runs at most once whatever happens.
    auto pending = std::make_shared<std::function<void()>>(std::move(closed));
    QObject::connect(box, &QDialog::finished, box, [pending] {
        if (auto handler = std::exchange(*pending, {}))
            handler();
    });
    box->show();
}
