#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The warning on every screen: one more window like the warning on each
// screen but the warning's own, black with the same green countdown centred
// on it, shown and hidden with the warning, counting down with it and
// answering its keys.
// Follows screens as they are added and removed. The warning itself (Form2)
// is left as it is: it keeps its timer and countdown, and these windows only
// follow it.

#include <QObject>

#include <memory>
#include <vector>

class QScreen;
class QWidget;
class TForm2;

class WarningScreens : public QObject {
    Q_OBJECT

public:
    explicit WarningScreens(TForm2& warning, QObject* parent = nullptr);
    ~WarningScreens() override;

    // The windows on the other screens, for tests.
    std::vector<QWidget*> windows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Mirror;
    void followScreens();
    void showAll();
    void hideAll();
    void copyText();

    TForm2& warning;
    std::vector<std::unique_ptr<Mirror>> mirrors;
};
