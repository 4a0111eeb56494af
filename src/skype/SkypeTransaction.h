#pragma once

#include "ObjectContainer.h"
#include "SkypeData.h"

#include <memory>
#include <string>
#include <vector>

namespace quillon {

// One line a command waits for: the parser that must accept it and the values it must carry.
struct TSkypeTransactionStep {
    std::string stepName;
    int stepValue = 1;
    std::unique_ptr<TSkypeData> parser;
    TDynamicStringArray expectedTokens;
};

// The replies one command waits for, in order: each line that completes the current step moves the
// transaction on by one; the transaction is done when its last step is.
class TSkypeTransaction : public TObjectContained {
public:
    explicit TSkypeTransaction(int transactionID = 0);

    // Raises "(TSkypeTransaction.addStep) can not be nil." without a parser.
    void addStep(const std::string& stepName, int stepValue, const TDynamicStringArray& expectedTokens,
                 std::unique_ptr<TSkypeData> parser);
    // The current step's parser, filled with the line's values, when the line completes that step;
    // null otherwise. Raises when every step is done already.
    TSkypeData* stepCompleted(const std::string& line, bool& transactionCompleted);

    int transactionID() const { return transactionID_; }
    int currentStep() const { return currentStep_; }
    int stepCount() const { return static_cast<int>(steps_.size()); }

    // "[[" + the steps + "]]," + the current step; each step "{class|name|value|token|token...}".
    std::string saveToString() const override;
    void loadFromString(const std::string& s) override;
    bool Equals(const TObjectContained& other) const override;
    std::unique_ptr<TObjectContained> Clone() const override;

private:
    void traceStep(int step, const std::string& text) const;

    std::vector<TSkypeTransactionStep> steps_;
    int currentStep_ = 0;
    int transactionID_ = 0;
};

// The transactions waiting for replies, keyed by their identifier in decimal.
class TSkypeTransactions : public TObjectContainer {
public:
    TSkypeTransactions();
    std::string makeID(const TObjectContained& object) const override;

protected:
    std::unique_ptr<TObjectContainer> createEmpty() const override;
};

} // namespace quillon
