/*
 * Puts questions to the user in boxes drawn over the windows. Ask adds a box and waits on its
 * promise for the answer, while AskQuit adds one that calls back instead and returns at once. The
 * last box in `boxes` is the one that gets keys and clicks, and both end in Settle, which delivers
 * the answer. Closing down must first refuse new boxes and then release those that wait.
 */
#include "display_impl.h"

#include <algorithm>

namespace termdisplay {
namespace {

using rt::BoxButtons;

const char* const QuitCaption = "Salir del Sistema de Evaluacion";
const char* const QuitText = "Hay procedimientos abiertos. Cerrarlos todos y salir?";

}  // namespace

void TermDisplay::Impl::AskQuit(std::function<void(bool)> answer) {
  auto box = std::make_shared<Box>();
  box->request.caption = QuitCaption;
  box->request.text = QuitText;
  box->request.buttons = rt::Button::Yes | rt::Button::No;
  // Enter pressed without thinking keeps the procedures open.
  box->request.defaultButton = rt::Button::No;
  // Fills just the BoxChoice part of the box, with the buttons on offer and the current one; the
  // request set above is untouched. Ask does the same.
  static_cast<rt::BoxChoice&>(*box) = rt::Offered(box->request.buttons, box->request.defaultButton);
  box->then = [answer = std::move(answer)](rt::Buttons button) { answer(button == rt::Button::Yes); };
  boxes.Add(std::move(box));  // none once the display answers no more
}

std::shared_ptr<Box> TermDisplay::Impl::TopBox() const { return boxes.Last(); }

// Without an answer the box is settled but its callback does not run, so dropping the quit
// question does not count as yes or no.
void TermDisplay::Impl::Settle(const std::shared_ptr<Box>& box, std::optional<rt::Buttons> answer) {
  // A box of the display's own calls back with its answer; nobody waits on its promise.
  if (boxes.Settle(box, answer) && box->then && answer) box->then(*answer);
}

bool TermDisplay::Impl::BoxKey(std::optional<rt::KeyCode> key, wchar_t typed) {
  const auto box = TopBox();
  if (!box) return false;
  (void)typed;
  if (key) {
    if (const auto answer = rt::BoxKey(*box, *key)) Settle(box, *answer);
  }
  return true;  // a box takes every key while it is up
}

void TermDisplay::Impl::DrawBox(Box& box) {
  std::wstring buttons;
  std::vector<std::pair<int, rt::Buttons>> starts;
  // First pass: builds the button row as text to learn its width and where each button starts. Two
  // labels of 6 characters, with two blanks between them, start at 0 and 8.
  for (rt::Buttons button : box.offered) {
    for (const auto& text : BoxButtons) {
      if (text.button != button) continue;
      if (!buttons.empty()) buttons += L"  ";
      starts.emplace_back(static_cast<int>(buttons.size()), button);
      buttons += L"[ " + Wide(Shown(text.text)) + L" ]";
    }
  }
  // The widest of caption, buttons and text sets the inner width, less where the terminal cannot
  // hold it with 4 columns of border. The quit question has 53 characters: on 80 columns the box
  // is 57 wide and starts at column 11, and on 40 its text wraps at 36.
  int inner = static_cast<int>(std::max(Wide(box.request.caption).size(), buttons.size()));
  for (const auto& line : SplitLines(box.request.text)) inner = std::max(inner, static_cast<int>(Wide(line).size()));
  inner = std::max(1, std::min(inner, COLS - 4));
  // On a narrow terminal the text breaks at words rather than losing its end.
  std::vector<std::wstring> lines;
  for (const auto& line : SplitLines(box.request.text)) {
    const auto pieces = Wrapped(line, inner);
    // An empty line of the text wraps to no pieces, so it is put back to keep the paragraphs
    // apart.
    if (pieces.empty()) lines.emplace_back();
    lines.insert(lines.end(), pieces.begin(), pieces.end());
  }
  const int width = inner + 4;
  // The 4 extra lines are the two edges, a blank line and the buttons. The top stays at 1 or
  // below, clear of the window line.
  const int height = static_cast<int>(lines.size()) + 4;
  const int top = std::max(1, (LINES - height) / 2);
  const int left = std::max(0, (COLS - width) / 2);
  std::wstring edge = L"+" + std::wstring(static_cast<std::size_t>(width - 2), L'-') + L"+";
  Put(top, left, edge, width, A_BOLD);
  const std::wstring caption = Wide(box.request.caption);
  Put(top, left + 2, L" " + caption + L" ", std::min(static_cast<int>(caption.size()) + 2, width - 4), A_BOLD);
  int y = top + 1;
  for (const auto& line : lines) {
    Put(y, left, L"|", 1, A_BOLD);
    // Blanks out what the window drew underneath before the text goes on.
    Fill(y, left + 1, width - 2);
    Put(y, left + 2, line, inner);
    Put(y, left + width - 1, L"|", 1, A_BOLD);
    ++y;
  }
  Put(y, left, L"|", 1, A_BOLD);
  Fill(y, left + 1, width - 2);
  Put(y, left + width - 1, L"|", 1, A_BOLD);
  ++y;
  Put(y, left, L"|", 1, A_BOLD);
  Fill(y, left + 1, width - 2);
  const int buttonsLeft = left + 2 + std::max(0, (inner - static_cast<int>(buttons.size())) / 2);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const auto [start, button] = starts[i];
    for (const auto& text : BoxButtons) {
      if (text.button != button) continue;
      const std::string label = std::string("[ ") + text.text + " ]";
      // Measured through Shown, as in the first pass, so the label and its clickable area match
      // the start worked out there.
      const int labelWidth = static_cast<int>(Shown(label).size());
      const attr_t attributes = i == box.current ? A_REVERSE | A_BOLD : A_BOLD;
      PutLabel(y, buttonsLeft + start, label, labelWidth, attributes);
      // The button's value travels in `row`, and Mouse hands it to Settle as the answer.
      hits.push_back({.kind = Hit::Kind::BoxButton, .line = y, .column = buttonsLeft + start, .width = labelWidth,
                      .row = static_cast<long>(button)});
    }
  }
  Put(y, left + width - 1, L"|", 1, A_BOLD);
  ++y;
  Put(y, left, edge, width, A_BOLD);
}

rt::Buttons TermDisplay::Ask(const rt::MessageRequest& request) {
  Impl& impl = *impl_;
  auto box = std::make_shared<Box>();
  box->request = request;
  static_cast<rt::BoxChoice&>(*box) = rt::Offered(request.buttons, request.defaultButton);
  // Taken before the box is shared, since another thread may settle it as soon as it is added.
  auto answer = box->answer.get_future();
  if (!impl.boxes.Add(box)) throw impl.boxes.Refusal();
  impl.WakeUp();
  // On the display's own thread a plain wait would block the loop that has to read the answer.
  // Other threads skip this and block in get() below.
  if (impl.OnThread()) {
    // A nested loop: the display keeps drawing and taking keys until the box is answered.
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // Once the display has ended no key will come, so the box is settled unanswered to let the
      // loop finish.
      if (impl.ended) impl.Settle(box, std::nullopt);
      impl.Step(std::chrono::milliseconds(-1));
    }
  }
  return answer.get();
}

void TermDisplay::StopAnswering() {
  // Closed first: a box added between the two steps would otherwise miss the release and leave its
  // caller waiting.
  impl_->boxes.Close();
  ReleaseWaiting();
}

void TermDisplay::ReleaseWaiting() {
  // The boxes of the display's own (F10's question) go with them, unanswered.
  if (!impl_->boxes.ReleaseAll().empty()) impl_->WakeUp();
}

void TermDisplay::ConfirmQuit(std::function<void(bool)> answer) { impl_->AskQuit(std::move(answer)); }

std::size_t TermDisplay::OpenBoxes() const { return impl_->boxes.Count(); }

}  // namespace termdisplay
