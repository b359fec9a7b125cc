#pragma once

#include <QWidget>

#include <memory>
#include <string_view>

class QLabel;
class QPushButton;
struct RunPortsHook;
namespace kevrane::layout {
struct Control;
}

// The calculator window, the program's only one.
//
// cmdKV_Click runs the generation engine on this thread. Everything else the window does during a
// run (repaints, further clicks that start nested runs, the close request that ends them all)
// happens inside the run's pauses, dispatched by its event pump.
class KVform : public QWidget
{
    Q_OBJECT

public:
    explicit KVform(QWidget *parent = nullptr);
    // For the tests and the benchmark: `hook` may wrap or replace what the runs talk to.
    explicit KVform(const RunPortsHook &hook, QWidget *parent = nullptr);
    ~KVform() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    void cmdKV_Click();

private:
    class Runs;

    void Form_Unload(int &Cancel);
    void Form_Terminate();
    void placeControls(std::string_view decimalSeparator);
    // The control made for `entry` of the layout, found by its name.
    template <class T> T *control(const kevrane::layout::Control &entry) const;

    QPushButton *cmdKV;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *lblN;
    QLabel *Label3;
    QLabel *lblKVpercent;

    std::unique_ptr<Runs> runs_;
};
