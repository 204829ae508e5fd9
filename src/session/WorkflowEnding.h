#pragma once

#include <optional>

#include "core/OperationBoundary.h"

namespace quillbox {

// How the operations a workflow ran ended, seen from the workflow.
enum class WorkflowEnding {
    Done,       // every operation answered success
    Refused,    // an operation answered failure after reporting it itself
    Cancelled,  // the person stopped it
    Failed,     // a failure left the operations; the workflow's boundary reported it
};

// `done`: whether the last operation answered success; `error`: what the workflow's boundary
// reported. An operation that the person cancelled ends in its own boundary and answers
// failure; the person's request, still standing, says that it was a cancel.
inline WorkflowEnding workflowEnding(bool done, const std::optional<SessionError>& error,
                                     const UserInteraction& ui) {
    if (error) {
        return isCancel(*error, ui) ? WorkflowEnding::Cancelled : WorkflowEnding::Failed;
    }
    if (done) {
        return WorkflowEnding::Done;
    }
    return ui.cancelRequested() ? WorkflowEnding::Cancelled : WorkflowEnding::Refused;
}

}  // namespace quillbox
