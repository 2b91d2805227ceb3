// Speed of the poker machine's rules: the evaluation of a hand, the draw,
// and the evaluation of every five-card hand there is.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/std_random.h"
#include "poker/all_hands.h"
#include "poker/deck.h"
#include "poker/hand_ranking.h"

namespace {

void BM_EvaluateHand(benchmark::State& state) {
  StdRandom random;
  Deck deck;
  std::vector<PokerHand> hands(1024);
  double seed = 0;
  for (PokerHand& hand : hands) DealHand(deck, hand, random, ++seed);
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(EvaluateHand(hands[next]));
    next = (next + 1) % hands.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateHand);

// Draws with the given number of cards held, leftmost first.
void BM_DrawCards(benchmark::State& state) {
  StdRandom random;
  Deck deck;
  PokerHand hand;
  DealHand(deck, hand, random, 1);
  for (int i = 0; i < state.range(0); ++i) {
    hand[i].holdFlag = -1;
    hand[i].heldCard = hand[i].valueText + hand[i].suitGlyph;
  }
  for (auto _ : state) {
    DrawCards(deck, hand, random);
    benchmark::DoNotOptimize(hand);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawCards)->Arg(0)->Arg(2)->Arg(5);

void BM_EvaluateEveryHand(benchmark::State& state) {
  for (auto _ : state) {
    long paying = 0;
    ForEachHand([&](const PokerHand& hand, const std::array<int16_t, 5>&) {
      paying += !EvaluateHand(hand).empty();
    });
    benchmark::DoNotOptimize(paying);
  }
  state.SetItemsProcessed(state.iterations() * kAllHands);
}
BENCHMARK(BM_EvaluateEveryHand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
