// The messenger: named channels, later-turn delivery and replies, one answer per message.
#include "support.h"

#include "nestbay/messenger.h"

namespace nbtest {
namespace {

// Checks messages over named channels, first through the C functions, then through the C++
// Messenger and Reply built on them. Sending only queues a message: a test sets a handler, sends,
// and pumps the event loop until Seen or Replies, passed along as user_data, shows the outcome. A
// message takes one answer, and a null answer tells the sender that nobody gave one. The helper
// here views a string's bytes without copying them, so the string has to last until the call that
// uses them returns.
std::span<const uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// An engine (not running: the messenger works without a view) and what its handlers saw.
class MessengerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NbProjectRecord record = project_.record();
    engine_ = nb_engine_create(&record);
    // A failed assertion here makes GoogleTest skip the test body, so no test goes on with a null
    // engine, and TearDown finds nothing to destroy.
    ASSERT_NE(engine_, nullptr);
    messenger_ = nb_engine_get_messenger(engine_);
  }
  void TearDown() override {
    // Null when creation failed, or when a test has destroyed the engine itself and cleared the
    // pointer to prevent a second destroy.
    if (engine_) {
      nb_engine_destroy(engine_);
    }
  }

  struct Seen {
    std::vector<std::pair<std::string, std::string>> messages;  // channel, text
    const NbMessageResponseHandle* last_handle = nullptr;
    std::vector<std::string> answers;  // answered to each message, in order
    bool null_message = false;
  };
  // Records the message, then sends every entry of answers to the same handle: none leaves it
  // unanswered, and two provoke the refusal of a duplicate. The text is copied so that a test can
  // look at it after the handler has returned.
  static void handler(NbMessengerRef messenger, const NbMessengerMessage* message, void* user_data) {
    auto* seen = static_cast<Seen*>(user_data);
    // Once set it stays set, so a null in an earlier message is not hidden by a later one.
    seen->null_message = seen->null_message || !message->message;
    seen->messages.emplace_back(message->channel,
                                std::string(reinterpret_cast<const char*>(message->message), message->message_size));
    seen->last_handle = message->response_handle;
    for (const std::string& answer : seen->answers) {
      nb_messenger_send_response(messenger, message->response_handle, reinterpret_cast<const uint8_t*>(answer.data()),
                                 answer.size());
    }
  }

  struct Replies {
    std::vector<std::optional<std::string>> received;
  };
  // Keeps two cases apart: null data is stored as nullopt, meaning no answer, while an empty
  // answer has a pointer and a size of 0 and is stored as an empty string.
  static void onReply(const uint8_t* data, size_t size, void* user_data) {
    auto* replies = static_cast<Replies*>(user_data);
    if (data) {
      replies->received.emplace_back(std::string(reinterpret_cast<const char*>(data), size));
    } else {
      replies->received.emplace_back(std::nullopt);
    }
  }

  // The Replies object travels as a bare pointer and is filled on a later turn, so it must still
  // exist when the reply comes.
  bool send(const std::string& channel, const std::string& text, Replies* replies) {
    return nb_messenger_send_with_reply(messenger_, channel.c_str(), reinterpret_cast<const uint8_t*>(text.data()),
                                        text.size(), &MessengerTest::onReply, replies);
  }

  Project project_;
  NbEngineRef engine_ = nullptr;
  NbMessengerRef messenger_ = nullptr;
};

TEST_F(MessengerTest, DeliversOnALaterTurnToTheNamedChannelOnly) {
  Seen alpha;
  Seen beta;
  alpha.answers = {"from alpha"};
  nb_messenger_set_callback(messenger_, "test/alpha", &MessengerTest::handler, &alpha);
  nb_messenger_set_callback(messenger_, "test/beta", &MessengerTest::handler, &beta);

  Replies replies;
  ASSERT_TRUE(send("test/alpha", "first", &replies));
  // The 6 is the length of the text. The temporary string behind the bytes lives until the end of
  // this statement.
  ASSERT_TRUE(nb_messenger_send(messenger_, "test/alpha", bytes("second").data(), 6));
  EXPECT_TRUE(alpha.messages.empty()) << "delivered inside the send";

  // The handler answers both messages, but only the first was sent with a reply callback, hence
  // two messages and one reply. They must also arrive in the order they were sent.
  ASSERT_TRUE(pumpUntil([&] { return alpha.messages.size() == 2 && replies.received.size() == 1; }));
  EXPECT_EQ(alpha.messages[0], (std::pair<std::string, std::string>{"test/alpha", "first"}));
  EXPECT_EQ(alpha.messages[1], (std::pair<std::string, std::string>{"test/alpha", "second"}));
  EXPECT_TRUE(beta.messages.empty());
  EXPECT_EQ(replies.received[0], "from alpha");
}

TEST_F(MessengerTest, ReplyComesOnALaterTurnNotInsideTheResponse) {
  Replies replies;
  struct Context {
    Replies* replies;
    // A value the handler cannot produce here, so the 0 checked below proves that the handler ran
    // and found no reply yet.
    size_t replies_right_after_response = 99;
  } context{&replies};
  // The lambda captures nothing, which lets it turn into the plain function pointer the C
  // interface takes; the context goes through user_data instead.
  nb_messenger_set_callback(
      messenger_, "test/echo",
      [](NbMessengerRef messenger, const NbMessengerMessage* message, void* user_data) {
        auto* context = static_cast<Context*>(user_data);
        nb_messenger_send_response(messenger, message->response_handle, message->message, message->message_size);
        context->replies_right_after_response = context->replies->received.size();
      },
      &context);
  ASSERT_TRUE(send("test/echo", "ping", &replies));
  ASSERT_TRUE(pumpUntil([&] { return !replies.received.empty(); }));
  EXPECT_EQ(context.replies_right_after_response, 0u);
  EXPECT_EQ(replies.received, (std::vector<std::optional<std::string>>{"ping"}));
}

// The receiver is looked up when a message is delivered, not when it is sent. A channel that never
// had a handler and one that lost it in between therefore look the same to the sender.
TEST_F(MessengerTest, NoHandlerMeansANullReply) {
  Seen seen;
  nb_messenger_set_callback(messenger_, "test/gone", &MessengerTest::handler, &seen);
  Replies replies;
  ASSERT_TRUE(send("test/never", "hello", &replies));
  // Removed after the send, before delivery: nobody is there when the message arrives.
  ASSERT_TRUE(send("test/gone", "hello", &replies));
  nb_messenger_set_callback(messenger_, "test/gone", nullptr, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return replies.received.size() == 2; }));
  EXPECT_EQ(replies.received[0], std::nullopt);
  EXPECT_EQ(replies.received[1], std::nullopt);
  EXPECT_TRUE(seen.messages.empty());
}

TEST_F(MessengerTest, EmptyMessagesAndAnswersAreNotNull) {
  Seen seen;
  seen.answers = {""};
  nb_messenger_set_callback(messenger_, "test/empty", &MessengerTest::handler, &seen);
  Replies replies;
  // Null with size 0 is a valid empty message. The handler must still be given a non-null pointer,
  // and its empty answer must not turn into no answer.
  ASSERT_TRUE(nb_messenger_send_with_reply(messenger_, "test/empty", nullptr, 0, &MessengerTest::onReply, &replies));
  ASSERT_TRUE(pumpUntil([&] { return replies.received.size() == 1; }));
  EXPECT_EQ(replies.received[0], std::optional<std::string>(""));
  EXPECT_FALSE(seen.null_message);
}

TEST_F(MessengerTest, ASecondResponseIsRefused) {
  Seen seen;
  seen.answers = {"one", "two"};
  nb_messenger_set_callback(messenger_, "test/twice", &MessengerTest::handler, &seen);
  Replies replies;
  ASSERT_TRUE(send("test/twice", "hi", &replies));
  // Captured around the delivery, since the handler sends both answers there: the first is taken
  // without a word, the second causes the one line expected.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(pumpUntil([&] { return !seen.messages.empty(); }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Response can be set only once. Ignoring duplicate response.\n");
  // The accepted answer arrives only on a later turn, and a wrongly accepted second one would turn
  // up here too.
  pump();
  EXPECT_EQ(replies.received, (std::vector<std::optional<std::string>>{"one"}));

  // Later, with the handle of a message long answered: still refused, nothing delivered.
  testing::internal::CaptureStderr();
  // The handle's message was answered several turns ago, yet it must still be recognised as used.
  nb_messenger_send_response(messenger_, seen.last_handle, bytes("late").data(), 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Response can be set only once. Ignoring duplicate response.\n");
  pump();
  EXPECT_EQ(replies.received.size(), 1u);
}

TEST_F(MessengerTest, AHeldReferenceOutlivesTheEngine) {
  // This extra reference keeps the messenger itself alive past its engine, and the release at the
  // end of the test pairs with it.
  NbMessengerRef held = nb_messenger_add_ref(messenger_);
  EXPECT_TRUE(nb_messenger_is_available(held));
  Seen seen;
  nb_messenger_set_callback(held, "test/late", &MessengerTest::handler, &seen);
  Replies replies;
  ASSERT_TRUE(send("test/late", "queued before the end", &replies));
  ASSERT_TRUE(nb_engine_destroy(engine_));
  // Tells TearDown that the engine is already gone.
  engine_ = nullptr;

  EXPECT_FALSE(nb_messenger_is_available(held));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(nb_messenger_send(held, "test/late", bytes("after").data(), 5));
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  pump();
  EXPECT_TRUE(seen.messages.empty()) << "a message queued before the engine went was delivered after";
  // Locking works even without an engine and hands back the same reference, so a holder has to ask
  // separately whether the messenger is available. The unlock must follow.
  EXPECT_EQ(nb_messenger_lock(held), held);
  nb_messenger_unlock(held);
  nb_messenger_release(held);
}

TEST_F(MessengerTest, BadArgumentsAreRefusedWithALogLine) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(nb_messenger_send(nullptr, "test/x", nullptr, 0));
  EXPECT_FALSE(nb_messenger_send(messenger_, nullptr, nullptr, 0));
  // Null data with a size of 3 is refused, unlike null with size 0, which is an empty message.
  EXPECT_FALSE(nb_messenger_send(messenger_, "test/x", nullptr, 3));
  nb_messenger_set_callback(messenger_, nullptr, &MessengerTest::handler, nullptr);
  nb_messenger_send_response(messenger_, nullptr, nullptr, 0);
  const std::string errors = testing::internal::GetCapturedStderr();
  // Five bad calls, five line ends: each call logs exactly one line, and none passes in silence.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 5) << errors;
}

// The C++ layer the plug-ins use.
class ClientMessenger : public MessengerTest {};

// Keeping a copy of the Reply holds the question open after the handler has returned, so the
// answer can be given from outside it.
TEST_F(ClientMessenger, ReplyAnswersOnceAndAKeptCopyCanAnswerLater) {
  nestbay::Messenger client(messenger_);
  std::vector<nestbay::Reply> kept;
  client.setHandler("test/later",
                    [&](std::span<const uint8_t>, const nestbay::Reply& reply) { kept.push_back(reply); });

  std::vector<std::optional<std::string>> received;
  auto collect = [&](std::optional<std::span<const uint8_t>> reply) {
    received.push_back(reply ? std::optional<std::string>(std::string(reply->begin(), reply->end())) : std::nullopt);
  };
  ASSERT_TRUE(client.sendWithReply("test/later", "question", collect));
  ASSERT_TRUE(pumpUntil([&] { return kept.size() == 1; }));
  // Turns the loop a little further, so that an answer sent too early would have arrived before
  // the check.
  pump();
  EXPECT_TRUE(received.empty()) << "answered before the handler's copy did";

  // Both copies stand for the same single answer: once the first has sent, the other is refused
  // just as a second C response is.
  nestbay::Reply copy = kept.front();
  kept.front().send("answer");
  testing::internal::CaptureStderr();
  copy.send("again");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Response can be set only once. Ignoring duplicate response.\n");
  ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
  pump();
  EXPECT_EQ(received, (std::vector<std::optional<std::string>>{"answer"}));
}

// The handler returns without answering or keeping a copy. The sender then gets nullopt instead of
// waiting for ever, and the log names the channel so that the silent handler can be found.
TEST_F(ClientMessenger, AReplyDroppedUnansweredReachesTheSenderAsNoAnswer) {
  nestbay::Messenger client(messenger_);
  client.setHandler("test/ignore", [](std::span<const uint8_t>, const nestbay::Reply&) {});
  std::vector<std::optional<std::string>> received;
  ASSERT_TRUE(client.sendWithReply("test/ignore", "anyone?", [&](std::optional<std::span<const uint8_t>> reply) {
    received.push_back(reply ? std::optional<std::string>(std::string(reply->begin(), reply->end())) : std::nullopt);
  }));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("test/ignore"), std::string::npos);
  EXPECT_EQ(received, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(ClientMessenger, HandlersGoWithTheirMessenger) {
  Replies replies;
  {
    nestbay::Messenger client(messenger_);
    client.setHandler("test/scoped", [](std::span<const uint8_t>, const nestbay::Reply& reply) { reply.send("here"); });
    ASSERT_TRUE(send("test/scoped", "one", &replies));
    ASSERT_TRUE(pumpUntil([&] { return replies.received.size() == 1; }));
  }
  // The client went out of scope above and took its handler along, so this message ends like one
  // to a channel that never had a handler.
  ASSERT_TRUE(send("test/scoped", "two", &replies));
  ASSERT_TRUE(pumpUntil([&] { return replies.received.size() == 2; }));
  EXPECT_EQ(replies.received, (std::vector<std::optional<std::string>>{"here", std::nullopt}));
}

// The exception must not escape through the C callback into the event loop. Its text goes to the
// log, and the sender gets a null reply because no answer was given.
TEST_F(ClientMessenger, AThrowingHandlerIsLoggedAndTheSenderStillHearsBack) {
  nestbay::Messenger client(messenger_);
  client.setHandler("test/throw", [](std::span<const uint8_t>, const nestbay::Reply&) {
    throw std::runtime_error("broken handler");
  });
  Replies replies;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(send("test/throw", "x", &replies));
  ASSERT_TRUE(pumpUntil([&] { return replies.received.size() == 1; }));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("broken handler"), std::string::npos);
  EXPECT_EQ(replies.received[0], std::nullopt);
}

}  // namespace
}  // namespace nbtest
