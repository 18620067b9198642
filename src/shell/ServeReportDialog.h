#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace backtrail::shell {

/// File > Serve Live Report...: the address and port to serve the live report
/// at, Start and Stop, and while it is served its address with a Copy button.
/// It decides nothing: the main window starts and stops the server.
class ServeReportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ServeReportDialog(QWidget* parent = nullptr);
    /// Shows the page's address (served) or none (stopped), and what went wrong if anything.
    void showServing(const QString& url, const QString& problem = QString());

    QLineEdit* txtAddress;
    QSpinBox* spnPort;
    QPushButton* cmdStart;
    QPushButton* cmdStop;
    QLineEdit* txtUrl;
    QPushButton* cmdCopy;
    QLabel* lblStatus;

signals:
    void startRequested(const QString& address, int port);
    void stopRequested();
};

} // namespace backtrail::shell
