// A list of 10,000 files in the window (records made directly, no probing), the window
// shown on the offscreen platform: the memory the list adds, the table's reload, Remove of
// 5,000 selected rows (every other row, and one block), Clear, and the time of each frame
// while the table is scrolled through with its scroll bar. Every operation is timed to the
// end of the repaint it causes. The last line is the slowest operation against its budget.
#include "bench_support.h"

#include "app/oak_winctrl.h"
#include "filelist/FileTableModel.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 10000;
constexpr int kScrollSteps = 250;
constexpr double kOperationBudgetMs = 200.0;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;
constexpr double kMemoryBudgetMiB = 30.0;

// Records as the probe would have listed them: names and folders of realistic length.
QList<MediaFilePtr> makeRecords(int count) {
    QList<MediaFilePtr> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto file = std::make_shared<MediaFile>();
        file->parseFilePath(
            QStringLiteral("/home/someone/Videos/Holidays %1/Day %2/camera clip %3.mpg")
                .arg(2000 + i % 25)
                .arg(i % 31 + 1)
                .arg(i, 5, 10, QChar('0')));
        file->setDuration(QStringLiteral("00:%1:%2")
                              .arg(i % 60, 2, 10, QChar('0'))
                              .arg(i * 7 % 60, 2, 10, QChar('0')));
        file->setTargetFormat(QStringLiteral("mp4"));
        file->setStatus(QStringLiteral("Ready"));
        records.append(std::move(file));
    }
    return records;
}

// Runs the operation, then paints what it changed; the time of both.
double timed(QWidget &window, const std::function<void()> &operation) {
    const auto start = bench::Clock::now();
    operation();
    QCoreApplication::sendPostedEvents();
    window.repaint();
    QCoreApplication::processEvents();
    return bench::msSince(start);
}

void fill(oak_winctrl &window, const QList<MediaFilePtr> &records) {
    window.mediaFiles.append(records);
    window.tableModel->reloadData();
}

} // namespace

int main(int argc, char **argv) {
    bench::Isolation isolation;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tovaline"));
    QApplication::setApplicationName(QStringLiteral("Tovaline"));
    Preferences::standardUserDefaults().removeAllStoredValues();

    oak_winctrl window;
    if (!bench::showWindow(window))
        return 2;
    // Everything a first list would touch once (fonts, styles) before memory is counted.
    {
        fill(window, makeRecords(20));
        timed(window, [] {});
        window.removeAll();
        timed(window, [] {});
    }
    QStringList failures;
    bench::Table table("file list: " + std::to_string(kFiles) +
                       " records in the window (900x600, offscreen)");
    table.header({"operation", "time (ms)", "target"});
    const std::string opTarget = "< " + bench::fixed(kOperationBudgetMs, 0);
    double slowest = 0.0;
    std::string slowestName;
    const auto report = [&](const std::string &name, double ms) {
        table.row({name, bench::fixed(ms, 1), opTarget});
        if (ms > slowest) {
            slowest = ms;
            slowestName = name;
        }
    };

    // Memory: the records and the table's own bookkeeping for them.
    const long before = bench::residentKiB();
    const auto made = bench::Clock::now();
    const QList<MediaFilePtr> records = makeRecords(kFiles);
    const double makeMs = bench::msSince(made);
    report("append 10,000 records + table reload", timed(window, [&] { fill(window, records); }));
    const long after = bench::residentKiB();
    const double addedMiB = static_cast<double>(after - before) / 1024.0;
    if (window.tableModel->rowCount() != kFiles)
        failures << QStringLiteral("%1 rows listed").arg(window.tableModel->rowCount());

    report("table reload (10,000 rows)", timed(window, [&] { window.tableModel->reloadData(); }));

    // Scrolling: the scroll bar moved in steps from top to bottom, a frame painted at each.
    QScrollBar *bar = window.tableView->verticalScrollBar();
    std::vector<double> frames;
    frames.reserve(kScrollSteps + 1);
    for (int step = 0; step <= kScrollSteps; ++step) {
        const int value =
            static_cast<int>(static_cast<long long>(bar->maximum()) * step / kScrollSteps);
        const auto start = bench::Clock::now();
        bar->setValue(value);
        window.tableView->viewport()->repaint();
        frames.push_back(bench::msSince(start));
    }
    if (bar->value() != bar->maximum() || bar->maximum() == 0)
        failures << QStringLiteral("the scroll bar did not reach the end");
    // And line by line near the end, as the wheel does.
    for (int step = 0; step < 50; ++step) {
        const auto start = bench::Clock::now();
        bar->setValue(bar->value() - bar->singleStep());
        window.tableView->viewport()->repaint();
        frames.push_back(bench::msSince(start));
    }
    bar->setValue(0);

    // Remove: every other row selected (5,000 separate ranges), through the selection model.
    QItemSelectionModel *selection = window.tableView->selectionModel();
    const auto selectRows = [&](const std::function<bool(int)> &chosen) {
        QItemSelection rows;
        const int last = window.tableModel->columnCount() - 1;
        for (int r = 0; r < window.tableModel->rowCount(); ++r) {
            if (chosen(r))
                rows.select(window.tableModel->index(r, 0), window.tableModel->index(r, last));
        }
        // The ranges are whole rows already: Rows would only make Qt merge them once more.
        selection->select(rows, QItemSelectionModel::ClearAndSelect);
    };
    report("select 5,000 rows (every other)",
           timed(window, [&] { selectRows([](int r) { return r % 2 == 1; }); }));
    report("Remove 5,000 selected (every other)", timed(window, [&] { window.removeAFile(); }));
    if (window.mediaFiles.size() != kFiles / 2)
        failures << QStringLiteral("%1 left after Remove").arg(window.mediaFiles.size());
    report("Clear (5,000 rows)", timed(window, [&] { window.removeAll(); }));

    // Remove of one block of 5,000 (a shift-click selection), then Clear of the whole list.
    fill(window, records);
    timed(window, [] {});
    report("select 5,000 rows (one block)", timed(window, [&] {
               selection->select(QItemSelection(window.tableModel->index(2500, 0),
                                                window.tableModel->index(7499, 0)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
           }));
    report("Remove 5,000 selected (one block)", timed(window, [&] { window.removeAFile(); }));
    if (window.mediaFiles.size() != kFiles / 2)
        failures << QStringLiteral("%1 left after Remove").arg(window.mediaFiles.size());
    fill(window, records.mid(0, kFiles / 2));
    timed(window, [] {});
    report("Clear (10,000 rows)", timed(window, [&] { window.removeAll(); }));
    if (!window.mediaFiles.isEmpty())
        failures << QStringLiteral("%1 left after Clear").arg(window.mediaFiles.size());

    const double worstFrame = bench::maximum(frames);
    table.row({"scroll frame, median of " + std::to_string(frames.size()),
               bench::fixed(bench::median(frames), 2), "< " + bench::fixed(kFrameBudgetMs, 1)});
    table.row({"scroll frame, worst", bench::fixed(worstFrame, 2),
               "< " + bench::fixed(kFrameBudgetMs, 1)});
    table.row({"memory added by 10,000 records (MiB)", bench::fixed(addedMiB, 1),
               "< " + bench::fixed(kMemoryBudgetMiB, 0)});
    table.note("records made in " + bench::fixed(makeMs, 1) + " ms (not a window operation)");
    if (slowest >= kOperationBudgetMs)
        failures << QStringLiteral("target missed: %1 took %2 ms")
                        .arg(QString::fromStdString(slowestName))
                        .arg(slowest);
    if (worstFrame >= kFrameBudgetMs)
        failures << QStringLiteral("target missed: a scroll frame took %1 ms").arg(worstFrame);
    if (addedMiB >= kMemoryBudgetMiB)
        failures << QStringLiteral("target missed: %1 MiB added").arg(addedMiB);
    for (const QString &f : std::as_const(failures))
        table.note("FAILED: " + f.toStdString());
    table.print(
        "ratio slowest operation / budget: " + bench::fixed(slowest / kOperationBudgetMs, 3) +
        " (" + slowestName +
        "; target < 1); worst frame / 16.7 ms: " + bench::fixed(worstFrame / kFrameBudgetMs, 3) +
        "; memory / 30 MiB: " + bench::fixed(addedMiB / kMemoryBudgetMiB, 3));
    return failures.isEmpty() ? 0 : 1;
}
