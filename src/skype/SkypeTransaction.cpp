/*
 * Keeps the ordered reply steps of one Skype command and advances through them as lines arrive.
 * stepCompleted tests a line against the current step's parser and expected tokens, moves one step
 * on when they match, and reports when the last step is done. saveToString and loadFromString give
 * a text form in which separators inside fields are escaped, and Equals and Clone are built on
 * that form. TSkypeTransactions keys transactions by their decimal identifier and creates empty
 * ones to load into.
 */
#include "SkypeTransaction.h"

#include "Conversions.h"
#include "QuillonError.h"
#include "Trace.h"

namespace quillon {

namespace {

// Step fields are written with the characters of the text form escaped.
std::string escapeField(const std::string& text) {
    // The backslash is escaped too, so an input "\p" becomes "\\p" and decodes back to "\p" rather
    // than '|'. For example, "a|b}" becomes "a\pb\c".
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '|':
            escaped += "\\p";
            break;
        case '{':
            escaped += "\\o";
            break;
        case '}':
            escaped += "\\c";
            break;
        case '[':
            escaped += "\\b";
            break;
        case ']':
            escaped += "\\e";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string unescapeField(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the end is kept as it is. An unknown escape yields just the letter,
        // so "\x" becomes "x" and "\\" becomes "\".
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'p':
            plain += '|';
            break;
        case 'o':
            plain += '{';
            break;
        case 'c':
            plain += '}';
            break;
        case 'b':
            plain += '[';
            break;
        case 'e':
            plain += ']';
            break;
        case 'r':
            plain += '\r';
            break;
        case 'n':
            plain += '\n';
            break;
        default:
            plain += text[i];
        }
    }
    return plain;
}

[[noreturn]] void badTextForm(const std::string& s) {
    throw EQuillonError("(TSkypeTransaction.loadFromString) Not a transaction: " + inputExcerpt(s));
}

} // namespace

TSkypeTransaction::TSkypeTransaction(int transactionID) : transactionID_(transactionID) {}

void TSkypeTransaction::addStep(const std::string& stepName, int stepValue,
                                const TDynamicStringArray& expectedTokens,
                                std::unique_ptr<TSkypeData> parser) {
    if (!parser) {
        throw EQuillonError("(TSkypeTransaction.addStep) can not be nil.");
    }
    // The transaction takes ownership of the parser; the tokens are copied into the step.
    steps_.push_back({stepName, stepValue, std::move(parser), expectedTokens});
}

void TSkypeTransaction::traceStep(int step, const std::string& text) const {
    if (!traceEnabled("skype")) {
        return;
    }
    // The range check matters because the index can equal stepCount, both on a call made before
    // stepCompleted's own check and after the last step; the trace then shows NONE.
    const bool applies = step >= 0 && step < stepCount();
    trace("skype", "(TSkypeTransaction.stepCompleted):[" + std::to_string(transactionID_) + " << " +
                       std::to_string(step) + " of " + std::to_string(stepCount()) + " ]:{" +
                       (applies ? steps_[static_cast<size_t>(step)].parser->className() : "NONE") + "} -> " +
                       text);
}

TSkypeData* TSkypeTransaction::stepCompleted(const std::string& line, bool& transactionCompleted) {
    transactionCompleted = false;
    traceStep(currentStep_, "Testing current step with skypeMessage: " + line);
    // A transaction with no steps raises on its first line.
    if (currentStep_ >= stepCount()) {
        throw EQuillonError(
            "(TSkypeTransaction.stepCompleted) Transaction has been completed and should have "
            "been deleted.");
    }
    TSkypeTransactionStep& step = steps_[static_cast<size_t>(currentStep_)];
    if (!step.parser->parseNewData(line, step.expectedTokens)) {
        return nullptr;
    }
    traceStep(currentStep_, "Current step was completed: " + line);
    traceStep(currentStep_,
              std::string(" Returning skypeData object with class name: ") + step.parser->className());
    // currentStep_ moves only on a match; a non-matching line leaves the step waiting.
    ++currentStep_;
    transactionCompleted = currentStep_ >= stepCount();
    traceStep(currentStep_ - 1,
              std::string("transactionCompleted = ") + (transactionCompleted ? "True" : "False"));
    // The pointer stays owned by the step, and loadFromString replacing steps_ would invalidate
    // it.
    return step.parser.get();
}

std::string TSkypeTransaction::saveToString() const {
    std::string text = "[[";
    for (const TSkypeTransactionStep& step : steps_) {
        text += std::string("{") + step.parser->className() + "|" + escapeField(step.stepName) + "|" +
                std::to_string(step.stepValue);
        for (const std::string& token : step.expectedTokens) {
            text += "|" + escapeField(token);
        }
        text += "}";
    }
    // The transaction ID is not written, so Equals ignores it. One step gives
    // "[[{Class|name|1|OK}]],0".
    return text + "]]," + std::to_string(currentStep_);
}

void TSkypeTransaction::loadFromString(const std::string& s) {
    const size_t end = s.rfind("]],");
    // The text must begin with "[["; the last "]]," separates the steps from the current step.
    if (s.rfind("[[", 0) != 0 || end == std::string::npos) {
        badTextForm(s);
    }
    std::vector<TSkypeTransactionStep> steps;
    const std::string body = s.substr(2, end - 2);
    size_t at = 0;
    while (at < body.size()) {
        const size_t close = body.find('}', at);
        // The first '}' ends a step, which works because escaped fields contain no raw '}'.
        if (body[at] != '{' || close == std::string::npos) {
            badTextForm(s);
        }
        const TDynamicStringArray fields = Split(body.substr(at + 1, close - at - 1), '|', true);
        // Class, name and value are required; the tokens after them are optional.
        if (fields.size() < 3) {
            badTextForm(s);
        }
        TSkypeTransactionStep step;
        step.parser = createSkypeData(fields[0]);
        step.stepName = unescapeField(fields[1]);
        step.stepValue = strToInt(fields[2]);
        for (size_t i = 3; i < fields.size(); ++i) {
            step.expectedTokens.push_back(unescapeField(fields[i]));
        }
        steps.push_back(std::move(step));
        at = close + 1;
    }
    const int current = strToInt(s.substr(end + 3));
    // The current step may equal the step count, meaning every step is done.
    if (current < 0 || current > static_cast<int>(steps.size())) {
        badTextForm(s);
    }
    // steps_ is replaced only after every check passes, so a rejected text leaves the transaction
    // as it was.
    steps_ = std::move(steps);
    currentStep_ = current;
}

bool TSkypeTransaction::Equals(const TObjectContained& other) const {
    return saveToString() == other.saveToString();
}

std::unique_ptr<TObjectContained> TSkypeTransaction::Clone() const {
    // The ID comes from the constructor, because the text form does not carry it.
    auto copy = std::make_unique<TSkypeTransaction>(transactionID_);
    copy->loadFromString(saveToString());
    return copy;
}

TSkypeTransactions::TSkypeTransactions()
    : TObjectContainer([] { return std::make_unique<TSkypeTransaction>(); }) {}

std::string TSkypeTransactions::makeID(const TObjectContained& object) const {
    // A non-transaction object makes the reference cast throw std::bad_cast.
    return std::to_string(dynamic_cast<const TSkypeTransaction&>(object).transactionID());
}

std::unique_ptr<TObjectContainer> TSkypeTransactions::createEmpty() const {
    return std::make_unique<TSkypeTransactions>();
}

} // namespace quillon
