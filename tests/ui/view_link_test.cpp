// The one hand-shake between a view and its model: attached from the view's completion, handed
// over when the owner gives the view another model, and let go when the view goes.

#include "common/my_app.h"
#include "common/view_link.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace nestbay {
namespace {

class ViewLinkTest : public ::testing::Test {
 protected:
  ViewLinkTest() { prepareEngine(engine); }

  // A ViewLink as a view holds it, over `model` from its creation.
  std::unique_ptr<ViewLink> link(ViewedModel* model) {
    QQmlComponent component(&engine);
    component.setData("import Nestbay\nViewLink {}", QUrl());
    QObject* created =
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}});
    EXPECT_NE(created, nullptr) << component.errorString().toStdString();
    return std::unique_ptr<ViewLink>(qobject_cast<ViewLink*>(created));
  }

  QQmlEngine engine;
  ViewedModel first;
  ViewedModel second;
};

TEST_F(ViewLinkTest, AttachedWhileTheViewShowsItAndHandedOverToTheNextModel) {
  std::unique_ptr<ViewLink> view = link(&first);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(first.isAttached());

  view->setModel(&second);
  EXPECT_FALSE(first.isAttached()) << "the model the view no longer shows is let go";
  EXPECT_TRUE(second.isAttached());

  view->setModel(nullptr);
  EXPECT_FALSE(second.isAttached());

  view->setModel(&first);
  view.reset();
  EXPECT_FALSE(first.isAttached()) << "a view that goes lets its model know";
  EXPECT_FALSE(second.isAttached());
}

TEST_F(ViewLinkTest, AModelGoneBeforeItsViewLeavesTheLinkUsable) {
  auto early = std::make_unique<ViewedModel>();
  std::unique_ptr<ViewLink> view = link(early.get());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(early->isAttached());
  early.reset();

  view->setModel(&second);
  EXPECT_TRUE(second.isAttached());
  view.reset();
  EXPECT_FALSE(second.isAttached());
}

// A list's new delegate is made before the old one goes: the model stays attached until its last
// view goes, and an owner showing it from C++ counts as one more view.
TEST_F(ViewLinkTest, AModelStaysAttachedUntilItsLastViewGoes) {
  int changes = 0;
  QObject::connect(&first, &ViewedModel::attachedChanged, [&changes] { ++changes; });
  std::unique_ptr<ViewLink> old = link(&first);
  std::unique_ptr<ViewLink> fresh = link(&first);
  EXPECT_EQ(first.viewCount(), 2);
  old.reset();
  EXPECT_TRUE(first.isAttached()) << "the view that went was not the last";
  first.setAttached(true);
  first.setAttached(true);
  fresh->setModel(&second);
  EXPECT_TRUE(first.isAttached()) << "the owner still shows it";
  first.setAttached(false);
  EXPECT_FALSE(first.isAttached());
  EXPECT_EQ(changes, 2) << "attached once, let go once";
  first.setAttached(false);
  EXPECT_EQ(first.viewCount(), 0) << "letting go twice does not count below zero";
}

// Made in C++ and completed by hand, a link attaches nothing before its view is complete.
TEST_F(ViewLinkTest, NothingIsAttachedBeforeTheViewIsComplete) {
  ViewLink view;
  view.classBegin();
  view.setModel(&first);
  EXPECT_FALSE(first.isAttached());
  view.componentComplete();
  EXPECT_TRUE(first.isAttached());
}

}  // namespace
}  // namespace nestbay
