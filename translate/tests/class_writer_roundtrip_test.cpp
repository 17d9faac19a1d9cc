// Real models built by hand and written: a bouncing ball (a hybrid class with a chart), a pendulum
// (a continuous class with equations, parameters and a function) and a structure of three
// instances with links. The written equations and statements are read back through the compilers
// and the class written again: the second text is the first.
#include <gtest/gtest.h>

#include "class_writer_fixture.h"

namespace tq::testing {
namespace {

TEST_F(ModelWriterTest, BouncingBall) {
  const TOID falling = NewClass("Falling", "CEGI");
  Var<TParameter>(falling, "g", "9.81");
  const TOID ball = NewClass("Ball", "HEGI");
  Comment(ball, {"a ball that bounces off the floor"});
  Var<TParameter>(ball, "g", "9.81");
  Var<TParameter>(ball, "k", "0.8", {"the share of speed kept"});
  Var<TState>(ball, "h", "10");
  Var<TState>(ball, "v", "0");
  const TOID init = State(ball, "", "I ");
  const TOID fly = State(ball, "Fly");
  const TOID activity = Activity(ball, "f", falling, {{"g", "g"}});
  Change<TBChartNode>(fly, [&](TBChartNode& n) { n.Activity()->SetTarget(activity); });
  Transition(ball, "", "IU", init, fly);
  const TOID bounce = Transition(ball, "Bounce", " T", fly, fly);
  Change<TTransition>(bounce, [&](TTransition& t) {
    t.SetWhenOid(Expr(ball, "h < 0 and v < 0"));
    Statements(ball, t.Actions(), "v := -k*v; h := 0;");
  });
  const std::string first = Write(ball);
  EXPECT_EQ(first,
            "hybrid class Ball is\n"
            "-- a ball that bounces off the floor\n"
            "  parameter g: double := 9.81;\n"
            "  parameter k: double := 0.8; -- the share of speed kept\n"
            "  h: double := 10;\n"
            "  v: double := 0;\n"
            "  bchart {\n"
            "    initial state _InitState;\n"
            "    state Fly do Falling(g=g);\n"
            "    transition _InitTran from _InitState to Fly;\n"
            "    transition Bounce from Fly to Fly when (h<0) and (v<0)\n"
            "      actions {\n"
            "        v:=-k*v;\n"
            "        h:=0;\n"
            "      }\n"
            "    ;\n"
            "  };\n"
            "end Ball;\n");

  // The trigger and the actions as written, read back into the transition.
  const Lines actions = Between(first, "actions {", "}");
  ASSERT_EQ(actions.size(), 2u);
  Change<TTransition>(bounce, [&](TTransition& t) {
    const std::string line = Between(first, "bchart {", "};")[3];
    const std::string when = line.substr(line.find(" when ") + 6);
    TExpression::DeleteStored(&db, t.WhenOid());
    t.SetWhenOid(Expr(ball, when));
    Statements(ball, t.Actions(), Joined(actions));
  });
  EXPECT_EQ(Write(ball), first);
}

TEST_F(ModelWriterTest, Pendulum) {
  const TOID p = NewClass("Pendulum", "CEGO");
  Var<TParameter>(p, "l", "1", {"length of the rod", "in metres"});
  Var<TParameter>(p, "g", "9.81");
  Var<TOutput>(p, "x");
  Var<TState>(p, "phi", "0.5");
  Var<TState>(p, "w", "0");
  const TOID sq = Function(p, "sq", {"a"}, "return a*a;");
  ASSERT_EQ(Compile(p, {"phi' = w;", "w' = -g/l*sin(phi);  -- the motion", "x = l*sin(phi);", "unknown x;"}), -1)
      << message;
  const std::string first = Write(p);
  EXPECT_EQ(first,
            "continuous class Pendulum is\n"
            "  parameter l: double := 1; \n"
            "    -- length of the rod\n"
            "    -- in metres\n"
            "  parameter g: double := 9.81;\n"
            "  output x: double;\n"
            "  phi: double := 0.5;\n"
            "  w: double := 0;\n"
            "  function sq(in a: double) return double is\n"
            "  begin\n"
            "    return a*a;\n"
            "  end sq;\n"
            "  equations {\n"
            "    phi' = w;\n"
            "    w' = -g/l*sin(phi);  -- the motion\n"
            "    x = l*sin(phi);\n"
            "    unknown phi, w, x;\n"
            "  };\n"
            "end Pendulum;\n");

  // The section and the function's body as written read back to the same class.
  ASSERT_EQ(Compile(p, Between(first, "equations {", "};")), -1) << message;
  const Lines body = Between(first, "begin", "end sq;");
  ASSERT_EQ(body, Lines{"return a*a;"});
  Body(p, sq, Joined(body));
  EXPECT_EQ(Write(p), first);
}

TEST_F(ModelWriterTest, StructureOfThreeInstancesWithLinks) {
  const TOID source = NewClass("Source", "CEGO");
  Var<TParameter>(source, "c", "1");
  Var<TOutput>(source, "y");
  ASSERT_EQ(Compile(source, {"y = c;"}), -1) << message;
  const TOID gain = NewClass("Gain", "CEGO");
  Var<TParameter>(gain, "k", "1");
  Var<TInput>(gain, "u");
  Var<TOutput>(gain, "y");
  ASSERT_EQ(Compile(gain, {"y = k*u;"}), -1) << message;
  const TOID sink = NewClass("Sink", "CEGO");
  Var<TInput>(sink, "u");
  Var<TState>(sink, "s", "0");
  ASSERT_EQ(Compile(sink, {"s' = u;"}), -1) << message;

  const TOID sys = NewClass("System", " CGI");
  const TOID src = Instance(sys, "src", source);
  const TOID amp = Instance(sys, "amp", gain);
  Actual(amp, sys, gain, "k", "2.5");
  const TOID snk = Instance(sys, "snk", sink);
  Link(sys, "", src, PortOf(src, "y"), amp, PortOf(amp, "u"));
  Link(sys, "", snk, PortOf(snk, "u"), amp, PortOf(amp, "y"));  // stored from the sink
  Link(sys, "Tap", src, PortOf(src, "y"), snk, PortOf(snk, "u"));
  const std::string first = Write(sys);
  EXPECT_EQ(first,
            "continuous class System is\n"
            "  static src: Source;\n"
            "  static amp: Gain(k=2.5);\n"
            "  static snk: Sink;\n"
            "  link Link_1 from src.y to amp.u;\n"
            "  link Link_2 from amp.y to snk.u;\n"
            "  link Tap from src.y to snk.u;\n"
            "  equations {\n"
            "    unknown ;\n"
            "  };\n"
            "end System;\n");
  // The names given to the links live in memory only: writing again gives the same names.
  EXPECT_EQ(Write(sys), first);
  EXPECT_EQ(Get<TLink>(Get<TActiveDynObjectClass>(sys)->Structure()->Links()->GetOIDAt(1))->NameText(), "");

  // Each component's section as written compiles back to the same text.
  for (TOID cls : {source, gain, sink}) {
    const std::string text = Write(cls);
    SCOPED_TRACE(text);
    ASSERT_EQ(Compile(cls, Between(text, "equations {", "};")), -1) << message;
    EXPECT_EQ(Write(cls), text);
  }
}

}  // namespace
}  // namespace tq::testing
