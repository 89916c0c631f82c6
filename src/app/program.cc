#include "app/program.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "app/export_directory.h"
#include "app/gbk_qt.h"
#include "app/text_export.h"
#include "web/transfer_abort.h"
#include "scrape/catalogue_match.h"
#include "scrape/collect_driver.h"
#include "threads/thread_launcher.h"

namespace {

// The Program the launched routines work on; set while one exists.
std::atomic<Program*> running_program{nullptr};

// How far below the window the work its buttons start runs: as far as it
// goes. A thread made by another inherits its priority, so the pool's
// manager and workers and the completion timer that a routine starts run
// lowered too. The scheduler shares a processor by weight among the threads
// ready to run; against fifty ready chapter jobs five steps down the GUI
// thread would get about a twentieth of one, less than it needs while rows
// fill. Nineteen steps down it gets most of one whenever it wants it, and the
// window, which wakes briefly every few milliseconds, still costs the jobs
// next to nothing.
constexpr int kBackgroundNiceSteps = 19;

void lower_this_thread_priority() {
  Program* program = running_program.load(std::memory_order_acquire);
  if (program == nullptr || !program->background_work_lowered()) return;
  const auto me = static_cast<id_t>(gettid());
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, me);
  if (errno == 0) setpriority(PRIO_PROCESS, me, nice + kBackgroundNiceSteps);
}

// `routine` on a thread that first lowers itself; each instantiation is a
// routine of its own for the routine table.
template <PlainRoutine routine>
int32_t in_background() {
  lower_this_thread_priority();
  return routine();
}

int32_t export_as(ExportFormat format) {
  Program* program = running_program.load(std::memory_order_acquire);
  if (program == nullptr) return 0;
  ControlModel& controls = program->controls();
  const ExportChoice choice{format, program->export_encoding(),
                            controls.edit_text(EditBox::kCatalogueAddress)};
  ExportResult result = export_ticked_chapters(controls, program->state().BookTitle.get(),
                                               program->export_directory(), choice);
  controls.set_button_enabled(Button::kExport, true);
  controls.show_message(to_gbk(QStringLiteral("系统提示")), export_message(result));
  return 0;
}

}  // namespace

Program::Program(std::string export_directory)
    : export_directory_(std::move(export_directory)),
      CompletionTimer(std::make_unique<TimerThread>()) {
  context_.state = &state_;
  context_.controls = &controls_;
  context_.CollectPool = &CollectPool;
  context_.CompletionTimer = CompletionTimer.get();
  context_.pacer = &pacer_;
  install_scrape_context(&context_);
  running_program.store(this, std::memory_order_release);
  allow_transfers();
}

Program::~Program() {
  shut_down();
  running_program.store(nullptr, std::memory_order_release);
  install_scrape_context(nullptr);
  // Members go in reverse order: the timer and the pool (now idle) before the
  // state their jobs read, the controls last.
}

std::string Program::export_directory() const {
  std::string directory;
  {
    MutexLock guard(export_directory_lock_);
    directory = export_directory_;
  }
  return directory.empty() ? default_export_directory() : directory;
}

void Program::set_export_directory(std::string directory) {
  MutexLock guard(export_directory_lock_);
  export_directory_ = std::move(directory);
}

bool Program::launch(RoutineRef routine) {
  ThreadHandle handle = nullptr;
  if (!launch_thread(routine, {}, &handle)) return false;
  MutexLock guard(launched_lock_);
  // Handles of routines that have ended are closed here, so the list stays
  // as short as the number of routines still running.
  std::erase_if(launched_, [](ThreadHandle thread) {
    if (!wait_native_thread(thread, 0)) return false;
    close_native_thread(thread);
    return true;
  });
  launched_.push_back(handle);
  return true;
}

WindowActions Program::window_actions() {
  // The click handler disabled the buttons; when no thread could be started,
  // nothing else would give them back.
  auto start = [this](RoutineRef routine, std::initializer_list<Button> give_back) {
    if (launch(routine)) return;
    for (Button button : give_back) controls_.set_button_enabled(button, true);
  };
  return WindowActions{
      [start] { start(in_background<run_match>, {Button::kMatch}); },
      [start] {
        start(in_background<run_collect>, {Button::kMatch, Button::kCollect});
      },
      [start] { start(in_background<run_export>, {Button::kExport}); },
      [this] { return export_directory(); },
      [this](const std::string& directory) { set_export_directory(directory); },
      [start] { start(in_background<run_epub_export>, {Button::kExport}); },
      [start] {
        start(in_background<run_update>, {Button::kMatch, Button::kCollect, Button::kExport});
      },
      [start] {
        start(in_background<run_collect_empty>, {Button::kMatch, Button::kCollect, Button::kExport});
      },
      [this](int retries, int rate) { pacer_.configure(retries, rate); }};
}

void Program::join_launched() {
  std::vector<ThreadHandle> threads;
  {
    MutexLock guard(launched_lock_);
    threads.swap(launched_);
  }
  for (ThreadHandle thread : threads) {
    wait_native_thread(thread, -1);
    close_native_thread(thread);
  }
}

void Program::shut_down() {
  if (shut_down_) return;
  shut_down_ = true;
  controls_.close();
  // Every page fetch under way fails now, and every later one at once: no
  // thread waited for below sits out a network time-out.
  abort_transfers();
  // A Match gives up at its next retry, an export's message box returns, and
  // a Collect finishes queuing its jobs.
  join_launched();
  // A job that ends now must not reach for the timer that goes next.
  CollectPool.set_idle_routine(nullptr);
  // Destroying the timer waits for a completion tick that is running, so no
  // tick can reset the pool while it is being stopped below.
  CompletionTimer.reset();
  context_.CompletionTimer = nullptr;
  // Chapters waiting for a retry are dropped and none is handed back to the
  // pool any more.
  pacer_.end();
  // With jobs pending, the running ones finish (their rows land in the
  // still-living controls) and the queued ones are dropped. Without, no job
  // can start any more and the pool's destruction has nothing to wait for.
  if (CollectPool.pending_count() != 0) CollectPool.reset();
  // Every chapter that arrived is in the writer's hands now.
  close_store();
}

StoreStatus Program::attach_store(const std::string& path, StoreHooks::TellUser tell_user) {
  StoreStatus status;
  std::unique_ptr<BookStore> store = BookStore::open(path, &status);
  if (store == nullptr) return status;
  controls_.set_observer(nullptr);
  store_ = std::make_unique<StoreHooks>(std::move(store), state_, controls_, std::move(tell_user));
  controls_.set_observer(store_.get());
  return status;
}

void Program::close_store() {
  if (store_ != nullptr) store_->close();
}

int32_t run_update() {
  Program* program = running_program.load(std::memory_order_acquire);
  if (program == nullptr || program->store() == nullptr) return run_collect();
  return run_collect_except_held(program->store()->held_chapters());
}

int32_t run_export() { return export_as(ExportFormat::kTxt); }

int32_t run_epub_export() { return export_as(ExportFormat::kEpub); }
