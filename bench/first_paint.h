#pragma once

#include "bench_trace.h"

#include <QObject>

#include <functional>
#include <utility>

class QEvent;

namespace kevrane::bench {

// Writes "paint" when the watched widget gets its first paint event, its first frame, and then
// calls `then`.
class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(Trace &trace, std::function<void()> then = {})
        : trace_(trace), then_(std::move(then))
    {}
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Trace &trace_;
    std::function<void()> then_;
};

} // namespace kevrane::bench
