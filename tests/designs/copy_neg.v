module _root_0(
	input [7:0] a,	// (0~255)+0
	input signed [7:0] b,	// (-128~127)+0
	input [3:0] c,	// (0~15)+-20
	// const out k(external: ext8) = -5
	output [7:0] ya,	// (0~255)+0
	output signed [8:0] nb,	// (-127~128)+0
	output signed [4:0] nc,	// (-15~0)+20
	output [7:0] na);	// (0~255)+0

	assign ya = a;	//(0~255)+0
	assign nb = -{b[7], b};	//(-127~128)+0
	assign nc = -{1'd0, c};	//(-15~0)+20
	wire signed [8:0] t = -{1'd0, a};	//(-255~0)+0
	assign na = -t[7:0];	//(0~255)+0
endmodule

