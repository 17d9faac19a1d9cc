/*
 * Compiles one text strictly through the fixture, opens the base it gives and prints four of its
 * classes as the class writer puts them back. The printed text is compared with nothing; failures
 * come from the fixture's checks of the exit code, the base's integrity and the class names.
 */
#include "tqlc_fixture.h"

namespace tq::tqlc::testing {
namespace {

TEST_F(TqlcTest, Smoke) {
  // N uses M before M is declared, so constants must resolve in any order: M is 2, N is 3, and v:
  // vector[N] fits its three values. Sub replaces amp and overrides Link_1 without naming new
  // ends.
  Build(R"(package p is
-- My project
constant N: integer := M + 1;
private constant M: integer := 2;
function sq(in a: double) return double is
begin
  return a*a;
end sq;
continuous class Source is
-- gives a constant
-- second line
    pragma class(Source) rectangle Top=1,Left=2,Height=30,Width=40;
    pragma class(Source) icon point X=5,Y=6;
  parameter c: double := 1;
  output y: double;
    pragma output(y) position side=Right,disp=0.5;
    pragma output(y) name point X=3,Y=-4;
  equations {
    unknown ;
  };
end Source;
continuous class Gain is
  parameter k: double := sq(1); -- the gain
  parameter a, b: integer := N;
  input u: double;
    pragma input(u) position side=Left,disp=1e-07;
    pragma input(u) name point X=0,Y=0;
  output y: double;
  v: vector[N] := [1; 2; 3];
  e: (lo, hi) := hi;
  s: signal (p: double; q: integer);
  constant K: double := 2*k;
    -- first
    -- second
end Gain;
continuous class Sys is
  static src: Source(c=2.5);
    pragma object(src) rectangle Top=10,Left=20,Height=30,Width=40;
    pragma object(src) name point X=1,Y=2;
    pragma output(src.y) position side=Left,disp=0.25;
    pragma output(src.y) name point X=7,Y=8;
  static amp: Gain(k=sq(2));
    pragma object(amp) icon point X=3,Y=3;
  link Link_1 from src.y to amp.u;
    pragma link(Link_1) line [(1,2),(3,4)];
  equations {
    unknown ;
  };
end Sys;
continuous class Sub extends Sys is
  static amp: Gain(k=3);
  override link Link_1;
end Sub;
end p;
)");
  for (const char* c : {"Source", "Gain", "Sys", "Sub"}) std::cout << Written(c) << "-----\n";
}

}  // namespace
}  // namespace tq::tqlc::testing
