/*
 * Serves jokes from a fixed bank in batches, leaving out those the request's filters reject. The
 * handler set up by install reads the filters and hands m_style ways to make a normal, an empty
 * and a malformed answer; the "jokes" order changes which style applies. Normal and malformed
 * batches both come from nextBatch, which moves one shared position round the bank, so what a
 * display gets depends on the batches made before it.
 */
#include "jokes.h"

#include "json_fields.h"

#include <algorithm>
#include <array>

namespace nestbay::service {

using nlohmann::ordered_json;

namespace {

// A flag used in the bank must be spelled as here; otherwise its joke would go out with every flag
// false and yet "safe" false.
constexpr std::array<const char*, 6> flagNames{"nsfw", "religious", "political", "racist", "sexist", "explicit"};

struct Joke {
  int id;
  const char* category;
  const char* setup;
  const char* delivery;  // empty for a one-part joke
  const char* flag;      // one flag set, or empty
};

// Eleven of the jokes have no flag and pass any filters, which is enough to fill a batch of ten
// without repeating one.
constexpr std::array<Joke, 14> bank{{
    {1, "Programming", "Why did the developer go broke?", "Because he used up all his cache.", ""},
    {2, "Misc", "I told my wall display a joke about paper.", "It was tearable.", ""},
    {3, "Pun", "The calendar's days are numbered.", "", ""},
    {4, "Programming", "How many programmers does it take to change a light bulb?", "None, that's a hardware problem.",
     ""},
    {5, "Misc", "Why don't eggs tell jokes?", "They'd crack each other up.", ""},
    {6, "Pun", "I used to hate facial hair, but then it grew on me.", "", ""},
    {7, "Dark", "My houseplant and I have an understanding.", "I forget it exists and it slowly leaves.", "explicit"},
    {8, "Misc", "What do you call a fake noodle?", "An impasta.", ""},
    {9, "Programming", "There are 10 kinds of people: those who read binary and those who don't.", "", ""},
    {10, "Spooky", "Why did the ghost skip the party?", "It had no body to go with.", "nsfw"},
    {11, "Pun", "The fridge's magnet collection is very attractive.", "", ""},
    {12, "Misc", "Why was the broom late for breakfast?", "It over-swept.", ""},
    {13, "Christmas", "What do snowmen eat for lunch?", "Iceberg-ers.", "religious"},
    {14, "Pun", "A bicycle can't stand on its own because it is two-tired.", "", ""},
}};

// Both the type and the safe mark are derived. Joke 10 comes out as "twopart" with only nsfw true
// and safe false; joke 3 is "single" and still carries an empty delivery.
ordered_json jokeObject(const Joke& joke) {
  ordered_json flags = ordered_json::object();
  for (const char* name : flagNames)
    flags[name] = std::string(joke.flag) == name;
  const bool single = std::string(joke.delivery).empty();
  ordered_json object;
  object["category"] = joke.category;
  object["type"] = single ? "single" : "twopart";
  object["setup"] = joke.setup;
  object["delivery"] = joke.delivery;
  object["flags"] = std::move(flags);
  object["id"] = joke.id;
  object["safe"] = std::string(joke.flag).empty();
  object["lang"] = "en";
  return object;
}

}  // namespace

void JokeBank::install(DisplayService& displays, ControlOrders& orders) {
  displays.addRequestHandler("joke", "get10", [this, &displays](const Request& request) {
    // Read before the style is consulted, so a request without a text here throws FieldError
    // whatever the style. The closures below refer to this local and are valid only while the
    // handler runs.
    const std::string filters = textField(request.inner, "filters");
    // Ten jokes of which one has its "id" as a text: the display must drop the whole batch.
    auto malformed = [this, &filters] {
      ordered_json batch = nextBatch(filters);
      // back() on an empty array is undefined, and nextBatch may return one.
      if (!batch.empty())
        batch.back()["id"] = "12";
      return batch;
    };
    return m_style.answer(
        displays, request, [this, &filters] { return nextBatch(filters); }, ordered_json::array(), malformed);
  });
  orders.add(
      QStringLiteral("jokes"),
      QStringLiteral(
          "jokes STYLE          answer joke requests normal, late [SECONDS] (default 6), empty, malformed or never"),
      [this](const QString& argument) { return m_style.set(argument, std::chrono::seconds(6)); });
}

ordered_json JokeBank::nextBatch(const std::string& filters) {
  const ordered_json settings = parseObject(filters, "the filters");
  // A flagged joke is dropped only when the filters hold its flag as the boolean true. A missing
  // key, false, 1 or the text "true" lets it through.
  auto passes = [&settings](const Joke& joke) {
    if (std::string(joke.flag).empty())
      return true;
    const auto filter = settings.find(joke.flag);
    return filter == settings.end() || !(filter->is_boolean() && filter->get<bool>());
  };
  ordered_json batch = ordered_json::array();
  // Without this check the loop below would never end when no joke passes. The position in the
  // bank stays put in that case.
  if (std::none_of(bank.begin(), bank.end(), passes))
    return batch;
  // Skipped jokes advance the position too. From the start without filters, the first batch is 1
  // to 10 and the second 11 to 14, then 1 to 6.
  while (batch.size() < batchSize) {
    const Joke& joke = bank[m_next];
    m_next = (m_next + 1) % bank.size();
    if (passes(joke))
      batch.push_back(jokeObject(joke));
  }
  return batch;
}

}  // namespace nestbay::service
