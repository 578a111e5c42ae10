#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

namespace nestbay {

// A process-wide operation that a screen object fills when it is created. Calling an unfilled slot,
// or one whose owner is gone, does nothing; filling it again replaces the previous owner.
template <class... Args>
class CallbackSlot {
 public:
  using Operation = std::function<void(Args...)>;

  void fill(QObject* owner, Operation operation) {
    owner_ = owner;
    hasOwner_ = owner != nullptr;
    operation_ = std::move(operation);
  }

  void clear() {
    owner_.clear();
    hasOwner_ = false;
    operation_ = nullptr;
  }

  bool isLive() const { return operation_ && (!hasOwner_ || !owner_.isNull()); }

  // A copy runs, so an operation that refills its own slot is safe.
  void operator()(Args... args) const {
    if (isLive()) {
      Operation operation = operation_;
      operation(std::forward<Args>(args)...);
    }
  }

 private:
  QPointer<QObject> owner_;
  bool hasOwner_ = false;
  Operation operation_;
};

}  // namespace nestbay
