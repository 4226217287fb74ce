module top_0(
	input signed [9:0] x,	// (-500~500)+0
	input [1:0] x_exp,	// (0~3)+1
	input  x_of,	// (0~1)+0
	input  x_uf,	// (0~1)+0
	input [2:0] m,	// (0~7)+0, e
	input  m_nan,	// (0~1)+0
	output signed [9:0] y,	// (-500~500)+0
	output [1:0] y_exp,	// (0~3)+1
	output  y_of,	// (0~1)+0
	output  y_uf,	// (0~1)+0
	output signed [3:0] z,	// (-7~0)+0, e
	output  z_nan,	// (0~1)+0
	output  w);	// (0~1)+0

	wire signed [9:0] _var0;	// (-500~500)+0
	wire [1:0] _var0_exp;	// (0~3)+1
	wire  _var0_of;	// (0~1)+0
	wire  _var0_uf;	// (0~1)+0
	assign y = _var0;	//(-500~500)+0
	assign y_exp = _var0_exp;	//(0~3)+1
	assign y_of = _var0_of;	//(0~1)+0
	assign y_uf = _var0_uf;	//(0~1)+0
	assign z = -{1'd0, m};	//(-7~0)+0, e
	assign z_nan = m_nan;	//(0~1)+0
	wire  _var2 = m_nan;	//(0~1)+0
	assign w = _var2;	//(0~1)+0
	swap_1 u1(.v(x), .v_exp(x_exp), .v_of(x_of), .v_uf(x_uf), .swap(_var0), .swap_exp(_var0_exp), .swap_of(_var0_of), .swap_uf(_var0_uf));
endmodule

module swap_1(
	input signed [9:0] v,	// (-500~500)+0
	input [1:0] v_exp,	// (0~3)+1
	input  v_of,	// (0~1)+0
	input  v_uf,	// (0~1)+0
	output signed [9:0] swap,	// (-500~500)+0
	output [1:0] swap_exp,	// (0~3)+1
	output  swap_of,	// (0~1)+0
	output  swap_uf);	// (0~1)+0

	wire signed [9:0] _var0;	// (-500~500)+0
	wire [1:0] _var0_exp;	// (0~3)+1
	wire  _var0_of;	// (0~1)+0
	wire  _var0_uf;	// (0~1)+0
	assign swap = _var0;	//(-500~500)+0
	assign swap_exp = _var0_exp;	//(0~3)+1
	assign swap_of = _var0_of;	//(0~1)+0
	assign swap_uf = _var0_uf;	//(0~1)+0
	inner_2 u2(.u(v), .u_exp(v_exp), .u_of(v_of), .u_uf(v_uf), .inner(_var0), .inner_exp(_var0_exp), .inner_of(_var0_of), .inner_uf(_var0_uf));
endmodule

module inner_2(
	input signed [9:0] u,	// (-500~500)+0
	input [1:0] u_exp,	// (0~3)+1
	input  u_of,	// (0~1)+0
	input  u_uf,	// (0~1)+0
	output signed [9:0] inner,	// (-500~500)+0
	output [1:0] inner_exp,	// (0~3)+1
	output  inner_of,	// (0~1)+0
	output  inner_uf);	// (0~1)+0

	assign inner = -u;	//(-500~500)+0
	assign inner_exp = u_exp;	//(0~3)+1
	assign inner_uf = u_of;	//(0~1)+0
	assign inner_of = u_uf;	//(0~1)+0
endmodule

