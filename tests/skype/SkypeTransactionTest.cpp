/*
 * Tests the Skype transaction: reply lines answer its steps strictly in order, each step hands
 * back its own data object, and the transaction reports completion after the last step. Its text
 * form and its clone carry both the steps and the current step. The transaction container keys
 * entries by identifier and raises a program error on a repeated one.
 */
#include "SkypeTransaction.h"
#include "ErrorOf.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::testbed;

namespace {

std::unique_ptr<TSkypeTransaction> videoTransaction(int id) {
    auto transaction = std::make_unique<TSkypeTransaction>(id);
    // Two steps: the first is answered by the echo of the command, the second by a status line for
    // call 5, as the test below shows.
    transaction->addStep("", 1, {"ALTER CALL 5 START_VIDEO_SEND"}, createSkypeData("TSKD_SimpleCommand"));
    transaction->addStep("", 1, {"5"}, createSkypeData("TSKD_CallVideoStatus"));
    return transaction;
}

} // namespace

TEST(SkypeTransactionTest, StepsCompleteInOrderOneLineEach) {
    auto transaction = videoTransaction(3);
    bool completed = true;
    // This line fits only the second step, so it is refused while the first is pending, and
    // completed is set back to false.
    EXPECT_EQ(transaction->stepCompleted("CALL 5 VIDEO_SEND_STATUS STARTING", completed), nullptr);
    EXPECT_FALSE(completed);
    TSkypeData* first = transaction->stepCompleted("ALTER CALL 5 START_VIDEO_SEND", completed);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->className(), "TSKD_SimpleCommand");
    EXPECT_FALSE(completed);
    // Same status, but for call 6, which the second step's "5" does not accept.
    EXPECT_EQ(transaction->stepCompleted("CALL 6 VIDEO_SEND_STATUS STARTING", completed), nullptr);
    TSkypeData* second = transaction->stepCompleted("CALL 5 VIDEO_SEND_STATUS STARTING", completed);
    ASSERT_NE(second, nullptr);
    // The second step's data takes the status word from the line it matched.
    EXPECT_EQ(dynamic_cast<TSKD_CallVideoStatus*>(second)->status, "STARTING");
    EXPECT_TRUE(completed);
    // Once every step is done, a further line raises a program error instead of giving nullptr.
    EXPECT_EQ(
        errorOf([&] { transaction->stepCompleted("x", completed); }),
        "(TSkypeTransaction.stepCompleted) Transaction has been completed and should have been deleted.");
    EXPECT_EQ(errorOf([&] { transaction->addStep("", 1, {}, nullptr); }),
              "(TSkypeTransaction.addStep) can not be nil.");
}

TEST(SkypeTransactionTest, TextFormCarriesTheStepsAndTheCurrentStep) {
    auto transaction = std::make_unique<TSkypeTransaction>(9);
    // The name and pattern are full of separators, brackets and a CR/LF, to check they do not
    // disturb the text form's framing.
    transaction->addStep("odd|name{}", 1, {"CHATMESSAGE #me/$bob;1 a]]b\r\nc", "*"},
                         createSkypeData("TSKD_SimpleCommand"));
    transaction->addStep("", 2, {}, createSkypeData("TSKD_ChatData"));
    bool completed = false;
    ASSERT_NE(transaction->stepCompleted("CHATMESSAGE #me/$bob;1 a]]b\r\nc", completed), nullptr);
    const std::string text = transaction->saveToString();
    // The steps sit inside "[[ ... ]]", followed by the current step: 1, since the first step is
    // answered.
    EXPECT_EQ(text.rfind("[[", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 4), "]],1");

    // The clone compares equal at first; advancing only the clone makes them differ, so it shares
    // no step state with the original.
    auto copy = transaction->Clone();
    EXPECT_TRUE(copy->Equals(*transaction));
    auto& clone = dynamic_cast<TSkypeTransaction&>(*copy);
    EXPECT_EQ(clone.transactionID(), 9);
    EXPECT_EQ(clone.currentStep(), 1);
    EXPECT_NE(clone.stepCompleted("CHAT #me/$bob;1 STATUS DIALOG", completed), nullptr);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(clone.Equals(*transaction));
    // Text without the transaction framing is refused, and the message quotes the input.
    EXPECT_EQ(errorOf([&] { clone.loadFromString("garbage"); }),
              "(TSkypeTransaction.loadFromString) Not a transaction: garbage");
}

TEST(SkypeTransactionTest, TheContainerKeysTransactionsByTheirIdentifier) {
    TSkypeTransactions transactions;
    transactions.Add(videoTransaction(12));
    transactions.Add(videoTransaction(3));
    EXPECT_EQ(transactions.count(), 2);
    // findByID takes the identifier as text.
    EXPECT_NE(transactions.findByID("12"), nullptr);
    // A second transaction with identifier 3 raises a program error.
    EXPECT_NE(errorOf([&] { transactions.Add(videoTransaction(3)); }), "(no error)");
}
