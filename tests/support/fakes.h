/*
 * A test scripts the answers in public queues, runs the controller, then reads back what was
 * recorded. Each dialog question with an answer takes one entry from the front of its queue and
 * logs a tag in asked, so no window opens and nothing waits for a user. When a queue runs dry the
 * answer is the one that declines: no value, false, Cancel or Later. The host double works the
 * same way with plain fields instead of queues. Entries must be queued before the action that asks
 * for them.
 */
#pragma once

// Test doubles shared by the controller, start-up and screen tests.

#include "core/storage/known_folders.h"
#include "workspace/workspace_host.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace quillbox::testing {

// Known folders inside a temporary directory.
class TempKnownFolders final : public KnownFolders {
public:
    explicit TempKnownFolders(const QString& root) : m_root(root) {}
    // Creates the folder on every call, which does no harm when it already exists. The documents
    // folder below is only named, so a test that needs it on disk has to make it.
    QString appSupportDir() const override {
        const QString dir = m_root + QStringLiteral("/appdata");
        QDir().mkpath(dir);
        return dir;
    }
    QString documentsDir() const override { return m_root + QStringLiteral("/Documents"); }

private:
    QString m_root;
};

// Dialog answers given in advance, in order; an empty queue answers "cancelled".
class ScriptedDialogs final : public WorkspaceDialogs {
public:
    // Serves both workspace and project names, so entries must follow the order of the questions
    // across the two. An entry without a value cancels that one question: with {nullopt, "B"} the
    // first is cancelled and the second gets "B".
    std::deque<std::optional<QString>> names;
    std::deque<std::optional<QString>> newPaths;
    std::deque<std::optional<QString>> openPaths;
    std::deque<bool> confirmations;
    std::deque<UnsavedAnswer> unsavedAnswers; // empty: "Cancelar"
    std::deque<std::optional<QString>> elsewherePaths;
    std::deque<RecoveryAnswer> recoveryAnswers; // empty: closed, decides nothing
    QStringList asked;
    // Import dialogs overwrite this too, so check it before the next dialog of either kind.
    QString openedFrom; // the current path the last open dialog was given
    std::deque<std::optional<ExportChoice>> exportChoices;
    std::deque<std::optional<QString>> exportPaths;
    std::deque<QStringList> importPaths;
    QString suggestedExportPath; // what the last export save dialog proposed
    QStringList failures;        // "title: message" of each failure told

    std::optional<QString> askWorkspaceName(const QString& current) override {
        asked << QStringLiteral("name:") + current;
        return take(names);
    }
    std::optional<QString> askProjectName(const QString& current) override {
        asked << QStringLiteral("project:") + current;
        return take(names);
    }
    bool confirmDeleteProject(const QString& name) override {
        asked << QStringLiteral("delete:") + name;
        // The emptiness test has to come first, as front() on an empty deque is undefined.
        const bool yes = !confirmations.empty() && confirmations.front();
        if (!confirmations.empty()) {
            confirmations.pop_front();
        }
        return yes;
    }
    void explainLastProject() override { asked << QStringLiteral("lastProject"); }
    std::optional<QString> askNewDatabasePath() override {
        asked << QStringLiteral("new");
        return take(newPaths);
    }
    std::optional<QString> askOpenDatabasePath(const QString& currentPath) override {
        asked << QStringLiteral("open");
        openedFrom = currentPath;
        return take(openPaths);
    }

    UnsavedAnswer askUnsavedOnClose() override {
        asked << QStringLiteral("unsaved");
        return takeFront(unsavedAnswers, UnsavedAnswer::Cancel);
    }
    std::optional<QString> askSaveElsewherePath(const QString& currentPath) override {
        asked << QStringLiteral("elsewhere:") + currentPath;
        return take(elsewherePaths);
    }
    RecoveryAnswer askRecoverUnsaved(const QDateTime& written) override {
        // This format has no milliseconds, so an expected entry should be built with the same
        // format rather than from the full time.
        asked << QStringLiteral("recover:") + written.toString(Qt::ISODate);
        return takeFront(recoveryAnswers, RecoveryAnswer::Later);
    }
    std::optional<ExportChoice> askExportChoice(const QString& projectName) override {
        asked << QStringLiteral("export:") + projectName;
        if (exportChoices.empty()) {
            return std::nullopt;
        }
        const std::optional<ExportChoice> choice = exportChoices.front();
        exportChoices.pop_front();
        return choice;
    }
    std::optional<QString> askExportPath(const QString& suggestedPath,
                                         interchange::Format /*format*/) override {
        // Only the tag goes into the log; the proposed path is kept apart, and the next export
        // replaces it.
        asked << QStringLiteral("exportPath");
        suggestedExportPath = suggestedPath;
        return take(exportPaths);
    }
    QStringList askImportPaths(const QString& currentPath) override {
        asked << QStringLiteral("import");
        openedFrom = currentPath;
        if (importPaths.empty()) {
            return {};
        }
        QStringList paths = importPaths.front();
        importPaths.pop_front();
        return paths;
    }
    // Failures stay out of asked, so their order relative to the questions is not recorded.
    void explainFailure(const QString& title, const QString& message) override {
        failures << title + QStringLiteral(": ") + message;
    }

private:
    template <typename T> static T takeFront(std::deque<T>& queue, T fallback) {
        if (queue.empty()) {
            return fallback;
        }
        // Copied before the pop, which destroys the element that front() refers to.
        const T value = queue.front();
        queue.pop_front();
        return value;
    }
    static std::optional<QString> take(std::deque<std::optional<QString>>& queue) {
        if (queue.empty()) {
            return std::nullopt;
        }
        // Taken apart rather than copied whole: g++ 12 -O2 warns (falsely) that a copied
        // optional<QString> may be used uninitialised, which -Werror turns into a failure.
        const bool given = queue.front().has_value();
        QString text = given ? std::move(*queue.front()) : QString();
        // Runs for a valueless entry as well, so a scripted cancel is used up and the next
        // question gets the next entry.
        queue.pop_front();
        if (!given) {
            return std::nullopt;
        }
        return text;
    }
};

// A host that only records what the controller asks of it.
class RecordingHost final : public WorkspaceHost {
public:
    QString title;
    QStringList switches;
    // Set before the switch is requested; a refused path is still listed in switches.
    bool acceptSwitch = true;
    QString recovery; // the recovery folder; empty for none

    bool changeDatabasePath(const QString& path) override {
        switches << path;
        return acceptSwitch;
    }
    void setWindowTitle(const QString& t) override { title = t; }
    QString recoveryFolder() const override { return recovery; }
};

} // namespace quillbox::testing
