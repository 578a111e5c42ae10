// A whiteboard drawing is replayed whole at every painting: what one painting costs.

#include "packages/whiteboards/finger_canvas.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace nestbay {
namespace {

// A busy family board: strokes of 40 entries (a pen, 38 points, the end), drawn by a wandering
// finger in four colours and three widths.
std::shared_ptr<WhiteboardDrawing> familyDrawing(std::size_t entries) {
  auto drawing = std::make_shared<WhiteboardDrawing>();
  drawing->reserve(entries);
  std::mt19937 random(20261217);
  std::uniform_real_distribution<double> anywhereX(0, FingerCanvas::kUnitsWide);
  std::uniform_real_distribution<double> anywhereY(0, FingerCanvas::kUnitsHigh);
  std::uniform_real_distribution<double> step(-6, 6);
  const QRgb colors[] = {0xFFE53935, 0xFF1E88E5, 0xFF43A047, 0xFF000000};
  const double widths[] = {3, 5, 8};
  double x = anywhereX(random);
  double y = anywhereY(random);
  while (drawing->size() < entries) {
    WhiteboardPointData pen;
    pen.setType(QStringLiteral("data"));
    pen.color = colors[random() % 4];
    pen.strokeWidth = widths[random() % 3];
    pen.x = x;
    pen.y = y;
    drawing->emplace_back(pen);
    for (int i = 0; i < 38 && drawing->size() < entries; ++i) {
      x = std::clamp(x + step(random), 0.0, FingerCanvas::kUnitsWide);
      y = std::clamp(y + step(random), 0.0, FingerCanvas::kUnitsHigh);
      WhiteboardPointData point;
      point.setType(QStringLiteral("point"));
      point.x = x;
      point.y = y;
      drawing->emplace_back(point);
    }
    if (drawing->size() < entries) {
      drawing->emplace_back(std::nullopt);
    }
    x = anywhereX(random);
    y = anywhereY(random);
  }
  return drawing;
}

// The drawing box of a 3 x 2 widget on a board of 160 x 260 pixel cells: 480 x 520 pixels.
void paintWhiteboard(benchmark::State& state) {
  FingerCanvas canvas;
  canvas.setCellWidth(160);
  canvas.setCellHeight(260);
  canvas.setCellsWide(3);
  canvas.setCellsHigh(2);
  canvas.setDrawing(familyDrawing(static_cast<std::size_t>(state.range(0))));
  QImage tile(480, 520, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    tile.fill(Qt::transparent);
    canvas.paintInto(tile);
    benchmark::DoNotOptimize(tile.constBits());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(paintWhiteboard)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same painting held to one thread: the work itself, whatever the machine's cores.
void paintWhiteboardOnOneThread(benchmark::State& state) {
  const auto drawing = familyDrawing(static_cast<std::size_t>(state.range(0)));
  QImage tile(480, 520, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    FingerPen pen;
    paintDrawing(tile, 480.0 / FingerCanvas::kUnitsWide, 520.0 / FingerCanvas::kUnitsHigh, *drawing, pen, 1);
    benchmark::DoNotOptimize(tile.constBits());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(paintWhiteboardOnOneThread)->Arg(100000)->Unit(benchmark::kMillisecond);

// A pushed stroke of 40 entries laid over the kept picture of a drawing of the given length.
void addStrokeToPicture(benchmark::State& state) {
  const auto drawing = familyDrawing(static_cast<std::size_t>(state.range(0)) + 40);
  const WhiteboardDrawing before(drawing->begin(), drawing->end() - 40);
  QImage tile(480, 520, QImage::Format_ARGB32_Premultiplied);
  FingerStrokes kept(480.0 / FingerCanvas::kUnitsWide, 520.0 / FingerCanvas::kUnitsHigh);
  kept.read(before);
  kept.paintWhole(tile);
  for (auto _ : state) {
    FingerStrokes strokes = kept;
    strokes.read(*drawing);
    benchmark::DoNotOptimize(strokes.paintNew(tile));
  }
}
BENCHMARK(addStrokeToPicture)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace nestbay

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
