#include "ServeReportDialog.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace backtrail::shell {

ServeReportDialog::ServeReportDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmServeReport"));
    setWindowTitle(QStringLiteral("Serve Live Report"));
    txtAddress = new QLineEdit(QStringLiteral("127.0.0.1"), this);
    txtAddress->setObjectName(QStringLiteral("txtAddress"));
    txtAddress->setToolTip(QStringLiteral("127.0.0.1: this machine alone; 0.0.0.0: every address of this machine "
                                          "(the address shown then holds a token)"));
    spnPort = new QSpinBox(this);
    spnPort->setObjectName(QStringLiteral("spnPort"));
    spnPort->setRange(0, 65535);
    spnPort->setValue(8080);
    spnPort->setSpecialValueText(QStringLiteral("any free port"));
    cmdStart = new QPushButton(QStringLiteral("&Start"), this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdStop = new QPushButton(QStringLiteral("S&top"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    txtUrl = new QLineEdit(this);
    txtUrl->setObjectName(QStringLiteral("txtUrl"));
    txtUrl->setReadOnly(true);
    cmdCopy = new QPushButton(QStringLiteral("&Copy"), this);
    cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Address:"), txtAddress);
    form->addRow(QStringLiteral("&Port:"), spnPort);
    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(txtUrl, 1);
    urlRow->addWidget(cmdCopy);
    form->addRow(QStringLiteral("Page:"), urlRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdStop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblStatus);
    layout->addWidget(new QLabel(QStringLiteral("The page changes as the list does (with Action > Follow Logs, as the "
                                                "logs grow). Plain HTTP: for a network you do not trust, put a reverse "
                                                "proxy with TLS in front of it."),
                                 this));
    layout->addLayout(buttons);
    layout->itemAt(layout->count() - 2)->widget()->setProperty("wordWrap", true);

    connect(cmdStart, &QPushButton::clicked, this,
            [this] { emit startRequested(txtAddress->text().trimmed(), spnPort->value()); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { emit stopRequested(); });
    connect(cmdCopy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(txtUrl->text()); });
    showServing(QString());
}

void ServeReportDialog::showServing(const QString& url, const QString& problem)
{
    const bool serving = !url.isEmpty();
    txtUrl->setText(url);
    cmdCopy->setEnabled(serving);
    cmdStop->setEnabled(serving);
    cmdStart->setEnabled(!serving);
    txtAddress->setEnabled(!serving);
    spnPort->setEnabled(!serving);
    lblStatus->setText(!problem.isEmpty() ? problem
                           : serving      ? QStringLiteral("Serving the live report.")
                                          : QStringLiteral("Not serving."));
}

} // namespace backtrail::shell
