#pragma once

// Outlines written on one line for the tables of outline tests, and a controller over a real
// workspace file that holds them.

#include "fakes.h"

#include "core/records/uuid.h"
#include "core/storage/file_thread.h"
#include "core/storage/local_storage_service.h"
#include "workspace/workspace_controller.h"

#include <QtTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillbox::testing {

// One task per ";"-separated item: leading "-" per level, then "*" for completed and "+" for
// folded, then the title.
inline std::vector<Task> outline(const QString& written) {
    std::vector<Task> tasks;
    for (QString item : written.split(QLatin1Char(';'))) {
        Task task(newId());
        while (item.startsWith(QLatin1Char('-'))) {
            ++task.indentLevel;
            item.remove(0, 1);
        }
        for (; !item.isEmpty() && (item[0] == '*' || item[0] == '+'); item.remove(0, 1)) {
            (item[0] == '*' ? task.completed : task.collapsed) = true;
        }
        task.title = item.toStdString();
        tasks.push_back(std::move(task));
    }
    return tasks;
}

// The outline written as outline() reads it.
inline QString written(const TaskList& tasks) {
    QStringList out;
    for (const Task& task : tasks) {
        out << QString(int(task.indentLevel), QLatin1Char('-')) + (task.completed ? "*" : "") +
                   (task.collapsed ? "+" : "") + QString::fromStdString(task.title);
    }
    return out.join(QLatin1Char(';'));
}

// A workspace file with one project per (name, written outline), opened by a controller whose
// autosave waits a minute, so that only what a test saves is written.
struct WrittenOutlineFixture {
    WrittenOutlineFixture(const QString& path,
                          const std::vector<std::pair<std::string, QString>>& projects)
        : path(path) {
        SaveRequest request;
        for (const auto& [name, written] : projects) {
            request.projects.emplace_back(newId(), name, outline(written));
        }
        LocalStorageService(path).saveSync(request);
        controller = std::make_unique<WorkspaceController>(path, host, dialogs);
        controller->session().setAutoSaveDelay(60'000);
        controller->start();
    }
    ~WrittenOutlineFixture() {
        controller.reset();
        FileThread(path).wait();
    }
    bool loaded(int timeoutMs = 10'000) {
        return QTest::qWaitFor([&] { return !controller->document().isLoading(); }, timeoutMs);
    }
    // The selected project's outline written as outline() reads it.
    QString all() const { return written(controller->document().currentTasks()); }
    // The id of the first task of the selected project with this title; empty when none has it.
    std::string id(const QString& title) const {
        for (const Task& task : controller->document().currentTasks()) {
            if (QString::fromStdString(task.title) == title) {
                return task.id;
            }
        }
        return {};
    }
    // The ids of every task with one of these ","-separated titles, title by title.
    std::vector<std::string> ids(const QString& titles) const {
        std::vector<std::string> out;
        for (const QString& title : titles.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            for (const Task& task : controller->document().currentTasks()) {
                if (QString::fromStdString(task.title) == title) {
                    out.push_back(task.id);
                }
            }
        }
        return out;
    }

    QString path;
    RecordingHost host;
    ScriptedDialogs dialogs;
    std::unique_ptr<WorkspaceController> controller;
};

} // namespace quillbox::testing
