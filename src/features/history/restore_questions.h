#pragma once

#include "workspace/version_restore.h"

#include <QString>

#include <optional>

class QWidget;

namespace quillbox {

// The questions bringing records back asks. The program shows dialogs; tests script the answers.
class RestoreQuestions {
public:
    virtual ~RestoreQuestions() = default;
    // The record is still in the workspace and was changed since the version: replace it, keep
    // both, or (none) leave it.
    virtual std::optional<ClashAnswer> askClash(QWidget* parent, const QString& question) = 0;
    // Whether the whole workspace goes back to the version named `label`.
    virtual bool confirmWorkspace(QWidget* parent, const QString& label) = 0;
};

// The questions as dialogs over the window.
class RestoreDialogs : public RestoreQuestions {
public:
    std::optional<ClashAnswer> askClash(QWidget* parent, const QString& question) override;
    bool confirmWorkspace(QWidget* parent, const QString& label) override;
};

} // namespace quillbox
