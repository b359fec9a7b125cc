#pragma once

#include "kevrane/engine.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

// The calculator window, the program's only one.
//
// A click on cmdKV runs the generation engine inside cmdKV_Click, on this thread. The engine
// writes each generation's texts into lblN and lblKVpercent through LabelDisplay and pauses
// through QtEventPump, which dispatches this window's events while it waits: repaints, further
// clicks (each starts a nested run, right there inside the pause) and the close request. Closing
// the window reaches Form_Unload, then Form_Terminate, which ends the engine (every run returns
// at once) and the application's event loops, so the program ends with status 0 as soon as the
// runs have unwound.
class KVform : public QWidget
{
    Q_OBJECT

public:
    // What the engine talks to. Tools that measure the window may replace or wrap the parts.
    struct EngineParts
    {
        std::unique_ptr<kevrane::EventPump> pump;
        std::unique_ptr<kevrane::Display> countDisplay;
        std::unique_ptr<kevrane::Display> percentageDisplay;
    };
    using PartsHook = std::function<EngineParts(EngineParts standard)>;

    explicit KVform(QWidget *parent = nullptr);
    explicit KVform(const PartsHook &hook, QWidget *parent = nullptr);
    ~KVform() override;

    // Tunes the window system connection for this window; call before creating the application.
    static void preparePlatform();

protected:
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    void cmdKV_Click();

private:
    void Form_Unload(int &Cancel);
    void Form_Terminate();
    void placeControls(const std::string &separator);

    QPushButton *cmdKV;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *lblN;
    QLabel *Label3;
    QLabel *lblKVpercent;

    kevrane::SteadyClock clock_;
    EngineParts parts_;
    std::optional<kevrane::Engine> engine_;
};
