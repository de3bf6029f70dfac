// The progress window of deferred key builds: it becomes the engine's
// designated window (and stops being it when it goes), keeps only the
// engine's build messages, shows the percentages, answers the cancel check
// and runs BUILDevent for every posted table in the order posted.
#include <gtest/gtest.h>

#include <vector>

#include "engine/read/codes.h"
#include "engine/entry/entry.h"
#include "platform/files/build_progress_window.h"

namespace platform {
namespace {

using engine::read::FileObject;

TEST(BuildProgressWindow, DesignatesItselfAndPassesMessages) {
  std::vector<int> shown;
  bool cancel = false;
  {
    BuildProgressWindow window([&](int percent) { shown.push_back(percent); }, [&] { return cancel; });
    window.Designate();
    EXPECT_EQ(engine::write::DesignatedBuildWindow(), &window);
    EXPECT_EQ(window.Send(engine::write::kMessageBuildProgress, 42), 0);
    EXPECT_EQ(window.Send(engine::write::kMessageBuildCancel, 0), 0);
    cancel = true;
    EXPECT_EQ(window.Send(engine::write::kMessageBuildCancel, 0), 1);
    EXPECT_EQ(shown, std::vector<int>{42});

    FileObject file;
    EXPECT_FALSE(window.Post(0x1234, &file)) << "not a build message";
    EXPECT_FALSE(window.Post(engine::write::kMessageBuildPosted, nullptr));
    EXPECT_FALSE(window.HasPosted());
  }
  EXPECT_EQ(engine::write::DesignatedBuildWindow(), nullptr) << "a destroyed window is no longer designated";
}

TEST(BuildProgressWindow, RunsBuildEventForEveryPostedTable) {
  BuildProgressWindow window(nullptr, nullptr);
  FileObject first, second;
  first.declared_name = "first";
  second.declared_name = "second";
  ASSERT_TRUE(window.Post(engine::write::kMessageBuildPosted, &first));
  ASSERT_TRUE(window.Post(engine::write::kMessageBuildPosted, &second));
  std::vector<const FileObject*> ran;
  EXPECT_EQ(window.RunPosted([&](FileObject& f, int) { ran.push_back(&f); }), 2);
  EXPECT_EQ(ran, (std::vector<const FileObject*>{&first, &second}));
  EXPECT_FALSE(window.HasPosted());
}

}  // namespace
}  // namespace platform
