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
    QObject* created = component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}});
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
